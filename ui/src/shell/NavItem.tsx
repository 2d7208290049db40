import type { Icon } from "../components/icons";

export function NavItem({
  active,
  onClick,
  icon: IconComponent,
  label,
}: {
  active: boolean;
  onClick: () => void;
  icon: Icon;
  label: string;
}) {
  const state = active
    ? "bg-accent-soft font-medium text-accent-soft-foreground"
    : "text-foreground/80 hover:bg-default/60";
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      onClick={onClick}
      className={`flex w-full items-center gap-2.5 rounded-xl px-2.5 py-2 text-left text-sm outline-none transition-colors focus-visible:ring-2 focus-visible:ring-accent ${state}`}
    >
      <IconComponent className="size-4 shrink-0" />
      {label}
    </button>
  );
}
