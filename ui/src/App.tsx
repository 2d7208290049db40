import { useEffect, useRef } from "react";
import { dragRegion } from "./bridge/window";
import { observeFocusRoom } from "./lib/focus";
import { useAppInfo } from "./shell/appInfo";
import { NoticeArea } from "./shell/NoticeArea";
import { Sidebar } from "./shell/Sidebar";
import { useTheme } from "./shell/useTheme";
import { useViewStore } from "./stores/viewStore";
import { VIEWS } from "./views";

export function App() {
  useTheme();
  useAppInfo();
  const view = useViewStore((s) => s.view);
  const View = VIEWS[view];
  // Notices below the view take some of its height: what the user works on stays in view.
  const viewArea = useRef<HTMLDivElement>(null);
  useEffect(() => (viewArea.current ? observeFocusRoom(viewArea.current) : undefined), []);

  return (
    <div className="flex h-full">
      <Sidebar />
      <main className="relative flex min-w-0 flex-1 flex-col">
        <div className="absolute inset-x-0 top-0 z-10 h-10" {...dragRegion} />
        <div ref={viewArea} className="flex min-h-0 flex-1 flex-col px-5 pb-5 pt-11">
          <View key={view} />
        </div>
        <NoticeArea />
      </main>
    </div>
  );
}
