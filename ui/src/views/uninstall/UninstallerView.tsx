import { Button, InputGroup, Spinner, TextField } from "@heroui/react";
import { useRef } from "react";
import { api } from "../../bridge/api";
import type { InstalledApp, Platform } from "../../bridge/types";
import { FailureMessage } from "../../components/FailureMessage";
import { FailuresDialog } from "../../components/FailuresDialog";
import { PackageIcon, RefreshIcon, SearchIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { ViewHeader } from "../../components/ViewHeader";
import { returnFocus } from "../../lib/focus";
import { formatSize } from "../../lib/format";
import { toasts } from "../../stores/notices";
import { createUninstallerStore } from "../../stores/uninstallerStore";
import { useViewScopedStore } from "../../stores/viewScope";
import { useViewStore } from "../../stores/viewStore";
import { AppRemovalPanel } from "./AppRemovalPanel";
import { appDetails, filterApps, leftoverBytes } from "./apps";

const UNINSTALLER_SUBTITLES: Record<Platform, string> = {
  windows: "Runs each app's own uninstaller, then lets you remove leftover data.",
  linux: "Removes each app with the system's package tools, then lets you remove leftover data.",
  macos: "Removes the app and, if you choose, its leftover data in your Library.",
};

/** Installed apps with a search; the chosen one is removed with its uninstaller and leftovers. */
export function UninstallerView() {
  const platform = useViewStore((s) => s.info?.platform);
  // One store per showing of the view: leaving it drops its state and any late answers.
  const store = useViewScopedStore(
    () => createUninstallerStore(api, toasts),
    (s) => void s.getState().load(),
  );
  const appList = store((s) => s.appList);
  const listFailure = store((s) => s.listFailure);
  const query = store((s) => s.query);
  const chosenApp = store((s) => s.chosenApp);
  const failureReport = store((s) => s.failureReport);
  const { load, setQuery, choose, dismissFailures } = store.getState();

  const shownApps = appList && filterApps(appList, query);
  // A removal closes the panel it was started from: focus goes to the search, at the list's head.
  const searchBox = useRef<HTMLDivElement>(null);
  const focusSearch = () => returnFocus(() => searchBox.current?.querySelector("input"));
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ViewHeader
        title="Uninstaller"
        // The header keeps a subtitle to one line; this one wraps, so a narrow window shows it whole.
        subtitle={<span className="whitespace-normal">{UNINSTALLER_SUBTITLES[platform ?? "macos"]}</span>}
        actions={
          <Button size="sm" variant="secondary" onPress={() => void load()}>
            <RefreshIcon className="size-4" aria-hidden="true" />
            Refresh
          </Button>
        }
      />
      {/* While no app is chosen the list takes the wider side, so its names and versions show whole. */}
      <div className="grid min-h-0 flex-1 grid-cols-12 gap-3">
        <Panel className={`col-span-12 flex min-h-0 flex-col p-3 ${chosenApp ? "md:col-span-5" : "md:col-span-7"}`}>
          <TextField
            ref={searchBox}
            aria-label="Search apps"
            variant="secondary"
            value={query}
            onChange={setQuery}
            // Escape empties the search, as in a search box; an empty one leaves the key to the page.
            onKeyDown={(event) => {
              if (event.key === "Escape" && query !== "") setQuery("");
              else event.continuePropagation();
            }}
            className="mb-2"
          >
            <InputGroup>
              <InputGroup.Prefix>
                <SearchIcon className="size-4 text-muted" aria-hidden="true" />
              </InputGroup.Prefix>
              <InputGroup.Input placeholder="Search apps" />
            </InputGroup>
          </TextField>
          <div className="scroll-thin flex min-h-0 flex-1 flex-col gap-1 overflow-auto">
            {listFailure ? (
              <FailureMessage words={listFailure} className="m-auto max-w-md" />
            ) : shownApps === null ? (
              <div className="flex flex-1 items-center justify-center p-6">
                <Spinner aria-label="Loading apps" />
              </div>
            ) : shownApps.length === 0 ? (
              <p className="p-6 text-center text-sm text-muted">No apps found.</p>
            ) : (
              shownApps.map((app) => (
                <AppRow key={app.id} app={app} chosen={app.id === chosenApp?.id} onChoose={() => choose(app)} />
              ))
            )}
          </div>
        </Panel>
        <Panel className={`col-span-12 flex min-h-0 flex-col p-4 ${chosenApp ? "md:col-span-7" : "md:col-span-5"}`}>
          {chosenApp ? (
            <AppRemovalPanel app={chosenApp} store={store} onRemoved={focusSearch} />
          ) : (
            <p className="m-auto max-w-xs text-center text-sm text-muted">Select an app to see what will be removed.</p>
          )}
        </Panel>
      </div>
      <FailuresDialog
        report={failureReport}
        shownBy="appList"
        onClose={() => {
          dismissFailures();
          focusSearch();
        }}
      />
    </div>
  );
}

const WHOLE_IN_FOCUSED_ROW = "group-focus-visible:whitespace-normal group-focus-visible:[overflow-wrap:anywhere]";

function AppRow({ app, chosen, onChoose }: { app: InstalledApp; chosen: boolean; onChoose: () => void }) {
  const leftovers = leftoverBytes(app);
  const details = appDetails(app);
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={onChoose}
      className={`group flex w-full items-center gap-3 rounded-xl px-3 py-2 text-left text-sm outline-none focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-inset ${
        chosen ? "bg-accent-soft" : "hover:bg-default/40"
      }`}
    >
      <PackageIcon className="size-5 shrink-0 text-muted" aria-hidden="true" />
      <span className="min-w-0 flex-1">
        {/* Cut to one line, but whole, wrapped, while the row has the keyboard's focus. */}
        <span className={`block truncate font-medium ${WHOLE_IN_FOCUSED_ROW}`} title={app.name}>
          {app.name}
        </span>
        <span className={`block truncate text-xs text-muted ${WHOLE_IN_FOCUSED_ROW}`} title={details || undefined}>
          {details}
        </span>
      </span>
      <span className="tabular shrink-0 whitespace-nowrap text-right">
        <span className="block">{formatSize(app.bytes)}</span>
        {app.leftovers.length > 0 && <span className="block text-xs text-muted">+{formatSize(leftovers)} data</span>}
      </span>
    </button>
  );
}
