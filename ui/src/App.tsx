import { Toast } from "@heroui/react";
import { useEffect, useRef } from "react";
import { api } from "./bridge/api";
import { dragRegion } from "./bridge/window";
import { setSizePlatform } from "./lib/format";
import { Sidebar } from "./shell/Sidebar";
import { useTheme } from "./shell/useTheme";
import { useViewStore } from "./stores/viewStore";
import { VIEWS } from "./views";

function useAppInfo(): void {
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    api.appInfo().then(
      (info) => {
        // The size base first, so whatever re-renders on the new info formats in that base.
        setSizePlatform(info.platform);
        document.documentElement.setAttribute("data-material", info.material);
        document.documentElement.setAttribute("data-platform", info.platform);
        useViewStore.getState().setInfo(info);
      },
      () => {
        // Without app_info the page keeps its defaults; nothing to tell the user.
      },
    );
  }, []);
}

export function App() {
  useTheme();
  useAppInfo();
  const view = useViewStore((s) => s.view);
  const View = VIEWS[view];

  return (
    <div className="flex h-full">
      <Sidebar />
      <main className="relative flex min-w-0 flex-1 flex-col">
        <div className="absolute inset-x-0 top-0 z-10 h-10" {...dragRegion} />
        <div className="flex min-h-0 flex-1 flex-col px-5 pb-5 pt-11">
          <View key={view} />
        </div>
      </main>
      <Toast.Provider placement="bottom end" />
    </div>
  );
}
