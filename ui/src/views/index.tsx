import type { ComponentType } from "react";
import { AppearancePanel } from "../shell/AppearancePanel";
import type { ViewId } from "../stores/viewStore";
import { PlaceholderView } from "./PlaceholderView";

/** The one component mounted for each view id; leaving a view unmounts it with its local state. */
export const VIEWS: Record<ViewId, ComponentType> = {
  scan: () => <PlaceholderView title="Disk Usage" />,
  history: () => <PlaceholderView title="Scan History" />,
  duplicates: () => <PlaceholderView title="Duplicates" />,
  uninstall: () => <PlaceholderView title="Uninstaller" />,
  settings: () => (
    <PlaceholderView title="Settings">
      <AppearancePanel />
    </PlaceholderView>
  ),
};
