import { Panel } from "../components/Panel";
import { ViewHeader } from "../components/ViewHeader";

/** Stands in for a view that is not built yet, inside the real shell. */
export function PlaceholderView({ title }: { title: string }) {
  return (
    <>
      <ViewHeader title={title} />
      <Panel className="flex flex-1 items-center justify-center p-6">
        <p className="text-sm text-muted">This view is not available yet.</p>
      </Panel>
    </>
  );
}
