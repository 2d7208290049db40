import { Button, InputGroup, Spinner, TextField, toast } from "@heroui/react";
import { useCallback, useEffect, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/ipc";
import type { DeleteReport, InstalledApp } from "../../bridge/types";
import { FailuresDialog } from "../../components/FailuresDialog";
import { PackageIcon, RefreshIcon, SearchIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { ViewHeader } from "../../components/ViewHeader";
import { formatSize } from "../../lib/format";
import { useViewStore } from "../../stores/viewStore";
import { AppRemovalPanel } from "./AppRemovalPanel";
import { appDetails, filterApps, leftoverBytes } from "./apps";

/** Installed apps with a search; the chosen one is removed with its uninstaller and leftovers. */
export function UninstallerView() {
  const platform = useViewStore((s) => s.info?.platform);
  const [appList, setAppList] = useState<InstalledApp[] | null>(null);
  const [query, setQuery] = useState("");
  const [chosenApp, setChosenApp] = useState<InstalledApp | null>(null);
  const [failureReport, setFailureReport] = useState<DeleteReport | null>(null);

  const load = useCallback(() => {
    setAppList(null);
    api.listApps().then(setAppList, (e) => toast.danger(errorText(e)));
  }, []);
  useEffect(load, [load]);

  const removed = (app: InstalledApp, report: DeleteReport) => {
    if (report.failures.length > 0) setFailureReport(report);
    else toast.success(`Removed ${app.name} · freed ${formatSize(report.bytesFreed)}`);
    setChosenApp(null);
    load();
  };

  const shownApps = appList && filterApps(appList, query);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ViewHeader
        title="Uninstaller"
        subtitle={
          platform === "windows" || platform === "linux"
            ? "Runs each app's own uninstaller, then lets you remove leftover data."
            : "Removes the app and, if you choose, its leftover data in your Library."
        }
        actions={
          <Button size="sm" variant="secondary" onPress={load}>
            <RefreshIcon className="size-4" aria-hidden="true" />
            Refresh
          </Button>
        }
      />
      {/* While no app is chosen the list takes the wider side, so its names and versions show whole. */}
      <div className="grid min-h-0 flex-1 grid-cols-12 gap-3">
        <Panel className={`col-span-12 flex min-h-0 flex-col p-3 ${chosenApp ? "md:col-span-5" : "md:col-span-7"}`}>
          <TextField aria-label="Search apps" variant="secondary" value={query} onChange={setQuery} className="mb-2">
            <InputGroup>
              <InputGroup.Prefix>
                <SearchIcon className="size-4 text-muted" aria-hidden="true" />
              </InputGroup.Prefix>
              <InputGroup.Input placeholder="Search apps" />
            </InputGroup>
          </TextField>
          <div className="scroll-thin flex min-h-0 flex-1 flex-col gap-1 overflow-auto">
            {shownApps === null ? (
              <div className="flex flex-1 items-center justify-center p-6">
                <Spinner aria-label="Loading apps" />
              </div>
            ) : shownApps.length === 0 ? (
              <p className="p-6 text-center text-sm text-muted">No apps found.</p>
            ) : (
              shownApps.map((app) => (
                <AppRow key={app.id} app={app} chosen={app.id === chosenApp?.id} onChoose={() => setChosenApp(app)} />
              ))
            )}
          </div>
        </Panel>
        <Panel className={`col-span-12 flex min-h-0 flex-col p-4 ${chosenApp ? "md:col-span-7" : "md:col-span-5"}`}>
          {chosenApp ? (
            <AppRemovalPanel key={chosenApp.id} app={chosenApp} onDone={(report) => removed(chosenApp, report)} />
          ) : (
            <p className="m-auto max-w-xs text-center text-sm text-muted">Select an app to see what will be removed.</p>
          )}
        </Panel>
      </div>
      <FailuresDialog report={failureReport} onClose={() => setFailureReport(null)} />
    </div>
  );
}

function AppRow({ app, chosen, onChoose }: { app: InstalledApp; chosen: boolean; onChoose: () => void }) {
  const leftovers = leftoverBytes(app);
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={onChoose}
      className={`flex w-full items-center gap-3 rounded-xl px-3 py-2 text-left text-sm outline-none focus-visible:ring-2 focus-visible:ring-accent ${
        chosen ? "bg-accent-soft" : "hover:bg-default/40"
      }`}
    >
      <PackageIcon className="size-5 shrink-0 text-muted" aria-hidden="true" />
      <span className="min-w-0 flex-1">
        <span className="block truncate font-medium" title={app.name}>
          {app.name}
        </span>
        <span className="block truncate text-xs text-muted" title={appDetails(app) || undefined}>
          {appDetails(app)}
        </span>
      </span>
      <span className="tabular shrink-0 whitespace-nowrap text-right">
        <span className="block">{formatSize(app.bytes)}</span>
        {app.leftovers.length > 0 && <span className="block text-xs text-muted">+{formatSize(leftovers)} data</span>}
      </span>
    </button>
  );
}
