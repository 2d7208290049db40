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
        {/* Room of 2 px around the line, taken back by the margins, for the focus ring of a path in it. */}
        {subtitle !== undefined && <p className="-mx-0.5 -mb-0.5 truncate p-0.5 text-sm text-muted">{subtitle}</p>}
      </div>
      {actions !== undefined && <div className="relative z-20 flex shrink-0 items-center gap-2">{actions}</div>}
    </header>
  );
}
