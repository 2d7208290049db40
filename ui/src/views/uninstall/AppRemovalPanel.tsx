import { AlertDialog, Button, Checkbox, Label, Spinner } from "@heroui/react";
import { useRef, type ReactNode } from "react";
import type { InstalledApp } from "../../bridge/types";
import { ConfirmationBackdrop } from "../../components/DeleteConfirmation";
import { FailureMessage } from "../../components/FailureMessage";
import { PathText } from "../../components/PathText";
import { formatSize } from "../../lib/format";
import { binName, readOnlyNote } from "../../lib/recycleBin";
import type { UninstallerState } from "../../stores/uninstallerStore";
import type { ViewStore } from "../../stores/viewScope";
import { useViewStore } from "../../stores/viewStore";
import {
  byUninstaller,
  freesAbout,
  removalHeading,
  removalOpening,
  skippedNote,
  uninstallerLabel,
  uninstallerNote,
} from "./apps";

/** The app's row, the "Leftover data" heading and one leftover's row, in px. */
const LIST_MIN_HEIGHT = 144;

/** What removing one app takes away, with ticks for the app itself and each leftover. */
/** `onRemoved` runs once a removal has run and the panel has closed. */
export function AppRemovalPanel({
  app,
  store,
  onRemoved,
}: {
  app: InstalledApp;
  store: ViewStore<UninstallerState>;
  onRemoved: () => void;
}) {
  const platform = useViewStore((s) => s.info?.platform);
  const { removeApp, ticked, confirmOpen, working, failure } = store((s) => s.removal);
  const { setRemoveApp, toggleLeftover, setConfirmOpen, remove, dismissRemovalFailure } = store.getState();
  const actionButton = useRef<HTMLButtonElement>(null);

  const viaUninstaller = byUninstaller(app);
  const runsUninstaller = viaUninstaller && removeApp;
  const nothingChosen = !removeApp && ticked.size === 0;

  // The list keeps room for the app, the leftovers' heading and a leftover (LIST_MIN_HEIGHT):
  // where a failure beside the button leaves less, the whole panel scrolls instead.
  return (
    <div className="scroll-thin -m-2 flex min-h-0 flex-1 flex-col overflow-y-auto p-2">
      <h2 className="text-lg font-semibold">{app.name}</h2>
      {/* Wrapped, not cut: the whole location can be read at any width. */}
      <p className="selectable text-xs break-all text-muted">{app.location ?? app.bundleId ?? app.id}</p>

      <div className="scroll-thin mt-4 flex flex-1 flex-col gap-1 overflow-auto" style={{ minHeight: LIST_MIN_HEIGHT }}>
        <div className="flex items-center gap-3 rounded-xl bg-default/40 px-3 py-2 text-sm">
          <TickBox isSelected={removeApp} onChange={setRemoveApp}>
            {viaUninstaller ? uninstallerLabel(app) : "The app itself"}
          </TickBox>
          <span className="tabular ml-auto">{formatSize(app.bytes)}</span>
        </div>
        <div className="mt-3 mb-1 px-1 text-xs tracking-wider text-muted uppercase">Leftover data</div>
        {app.leftovers.length === 0 && <p className="px-1 text-sm text-muted">No leftover data found.</p>}
        {app.leftovers.map((leftover) => (
          <div key={leftover.path} className="flex items-center gap-3 rounded-lg px-3 py-1.5 text-sm">
            <TickBox
              isSelected={ticked.has(leftover.path)}
              onChange={() => toggleLeftover(leftover.path)}
              ariaLabel={`Remove ${leftover.path}`}
            />
            <PathText path={leftover.path} className="selectable flex-1 font-mono text-xs" />
            <span className="tabular shrink-0">{formatSize(leftover.bytes)}</span>
          </div>
        ))}
      </div>

      {/* A removal that did not run is said here, beside the button that started it, until dismissed. */}
      {failure && (
        <FailureMessage
          words={failure}
          className="mt-3 shrink-0"
          onDismiss={() => {
            // Focus goes to the button before the line's own button goes.
            actionButton.current?.focus();
            dismissRemovalFailure();
          }}
        />
      )}
      <div className="mt-3 flex shrink-0 items-center justify-between gap-3 border-t border-separator pt-3 text-sm">
        <span>
          Frees about <span className="tabular font-semibold">{formatSize(freesAbout(app, removeApp, ticked))}</span>
        </span>
        <Button ref={actionButton} variant="danger" isDisabled={nothingChosen} onPress={() => setConfirmOpen(true)}>
          {runsUninstaller ? "Uninstall…" : "Remove…"}
        </Button>
      </div>

      <ConfirmationBackdrop isOpen={confirmOpen} busy={working} onCancel={() => setConfirmOpen(false)}>
        <AlertDialog.Container>
          <AlertDialog.Dialog className="sm:max-w-[460px]">
            <AlertDialog.Header>
              <AlertDialog.Icon status="danger" />
              <AlertDialog.Heading>{removalHeading(app, removeApp, ticked.size)}</AlertDialog.Heading>
            </AlertDialog.Header>
            <AlertDialog.Body className="flex flex-col gap-2">
              {runsUninstaller && <p>{uninstallerNote(app)}</p>}
              <p>
                {removalOpening(app, removeApp, ticked.size)} will be deleted <strong>permanently</strong>, not moved to the{" "}
                {binName(platform)}. Make sure the app is closed. {skippedNote(platform)}{readOnlyNote(platform)}
              </p>
            </AlertDialog.Body>
            <AlertDialog.Footer>
              <Button variant="tertiary" autoFocus isDisabled={working} onPress={() => setConfirmOpen(false)}>
                Cancel
              </Button>
              <Button variant="danger" isDisabled={working} onPress={() => void remove().then((ran) => ran && onRemoved())}>
                {working && <Spinner size="sm" color="current" />}
                Remove permanently
              </Button>
            </AlertDialog.Footer>
          </AlertDialog.Dialog>
        </AlertDialog.Container>
      </ConfirmationBackdrop>
    </div>
  );
}

function TickBox({
  isSelected,
  onChange,
  ariaLabel,
  children,
}: {
  isSelected: boolean;
  onChange: (selected: boolean) => void;
  ariaLabel?: string;
  children?: ReactNode;
}) {
  return (
    <Checkbox variant="secondary" isSelected={isSelected} onChange={onChange} aria-label={ariaLabel}>
      <Checkbox.Content>
        <Checkbox.Control>
          <Checkbox.Indicator />
        </Checkbox.Control>
        {children !== undefined && <Label>{children}</Label>}
      </Checkbox.Content>
    </Checkbox>
  );
}
