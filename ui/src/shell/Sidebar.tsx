import { dragRegion } from "../bridge/window";
import { GearIcon } from "../components/icons";
import { Logo } from "../components/Logo";
import { formatSize } from "../lib/format";
import { useScanStore } from "../stores/scanStore";
import { useViewStore } from "../stores/viewStore";
import { NavItem } from "./NavItem";
import { NAV_ITEMS } from "./navigation";

function ReclaimableChip() {
  const summary = useScanStore((s) => s.summary);
  if (!summary) return null;
  // A folder that could not be read was not measured: it has no space to offer, not 0 B.
  const unread = Boolean(summary.root.issue);
  return (
    <div className={`mx-1 mb-2 rounded-xl px-3 py-2 text-xs ${unread ? "bg-warning-soft" : "bg-success-soft"}`}>
      <div className={`font-medium ${unread ? "text-warning-soft-foreground" : "text-success-soft-foreground"}`}>
        {unread ? "Could not be read" : `${formatSize(summary.reclaimableBytes)} safe to remove`}
      </div>
      {/* Cut to one line; the keyboard reaches it, and it shows whole while focused. */}
      <div
        tabIndex={0}
        className="whole-on-focus truncate rounded-sm text-muted outline-none focus-visible:ring-2 focus-visible:ring-accent"
        title={summary.root.path}
      >
        in {summary.root.name}
      </div>
    </div>
  );
}

export function Sidebar() {
  const view = useViewStore((s) => s.view);
  const setView = useViewStore((s) => s.setView);
  const platform = useViewStore((s) => s.info?.platform);

  return (
    <nav
      aria-label="Main"
      className="glass relative z-20 m-2 mr-0 flex w-56 shrink-0 flex-col rounded-2xl p-2"
      {...dragRegion}
    >
      <div className={platform === "macos" ? "h-9" : "h-1"} {...dragRegion} />
      <div className="flex items-center gap-2 px-2 pb-4 pt-1" {...dragRegion}>
        <Logo />
        <span className="text-[15px] font-semibold tracking-tight">Halvex</span>
      </div>
      <div className="flex flex-col gap-0.5">
        {NAV_ITEMS.map((item) => (
          <NavItem
            key={item.id}
            active={view === item.id}
            onClick={() => setView(item.id)}
            icon={item.icon}
            label={item.label}
          />
        ))}
      </div>
      <div className="flex-1" {...dragRegion} />
      <ReclaimableChip />
      <NavItem active={view === "settings"} onClick={() => setView("settings")} icon={GearIcon} label="Settings" />
    </nav>
  );
}
