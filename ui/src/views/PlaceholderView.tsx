import type { ReactNode } from "react";
import { Panel } from "../components/Panel";
import { ViewHeader } from "../components/ViewHeader";

/** Stands in for a view that is not built yet, inside the real shell. */
export function PlaceholderView({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <ViewHeader title={title} />
      {children}
      <Panel className="flex flex-1 items-center justify-center p-6">
        <p className="text-sm text-muted">This view is not available yet.</p>
      </Panel>
    </div>
  );
}
