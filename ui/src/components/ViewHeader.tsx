import type { ReactNode } from "react";

export function ViewHeader({
  title,
  subtitle,
  actions,
}: {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <header className="mb-4 flex items-end justify-between gap-4">
      <div className="min-w-0">
        <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
        {subtitle !== undefined && <p className="mt-0.5 truncate text-sm text-muted">{subtitle}</p>}
      </div>
      {actions !== undefined && <div className="relative z-20 flex shrink-0 items-center gap-2">{actions}</div>}
    </header>
  );
}
