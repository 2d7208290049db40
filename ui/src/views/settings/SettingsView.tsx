import type { Rating } from "../../bridge/types";
import { Logo } from "../../components/Logo";
import { Panel } from "../../components/Panel";
import { RatingChip } from "../../components/RatingChip";
import { ViewHeader } from "../../components/ViewHeader";
import { AppearancePanel } from "./AppearancePanel";
import { useViewStore } from "../../stores/viewStore";

const RATING_EXPLANATIONS: [Rating, string][] = [
  [
    "safe",
    "Known to be safe to remove (caches, build output, dependencies that reinstall). Whole folders can be deleted together.",
  ],
  ["warning", "Not on the known list. Files can be deleted one at a time, with a warning."],
  ["critical", "Likely important (keys, mail, cloud drives, system). Files one at a time, with a much stronger warning."],
];

/** Theme choice, what the ratings mean, and which program and rules are running. Scrolls in a short window. */
export function SettingsView() {
  const info = useViewStore((s) => s.info);
  return (
    <div className="scroll-thin flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto">
      <ViewHeader title="Settings" />
      <AppearancePanel />
      <Panel className="p-5">
        <h2 className="mb-2 font-semibold">How ratings work</h2>
        <ul className="flex flex-col gap-2 text-sm">
          {RATING_EXPLANATIONS.map(([rating, text]) => (
            <li key={rating} className="flex items-start gap-3">
              <RatingChip rating={rating} />
              <span>{text}</span>
            </li>
          ))}
        </ul>
        <p className="mt-3 text-sm text-muted">
          A folder shows the most serious rating found inside it. Your own marks (from a folder's ⋯ menu) override the built-in
          list and are remembered. Deletes are permanent and never forced.
        </p>
      </Panel>
      <Panel className="flex items-center gap-4 p-5">
        <Logo className="size-10" />
        <div className="text-sm">
          <div className="font-bold">Halvex {info?.version}</div>
          <div className="text-muted">Built-in rules v{info?.rulesVersion}</div>
        </div>
      </Panel>
    </div>
  );
}
