import { Button, Chip, Modal, Spinner } from "@heroui/react";
import { useEffect, useRef, useState, type RefObject } from "react";
import type { FileEntry, NodeView } from "../../../bridge/types";
import { FailureMessage } from "../../../components/FailureMessage";
import { FileIcon, TrashIcon } from "../../../components/icons";
import { PathText } from "../../../components/PathText";
import { RatingChip } from "../../../components/RatingChip";
import { closeAndReturnFocus } from "../../../lib/focus";
import { formatDate, formatSize } from "../../../lib/format";
import { notCountedWord } from "../../../lib/notCounted";
import { useHeldValue } from "../../../lib/useHeldValue";
import { useScanStore } from "../../../stores/scanStore";
import { FileDeleteDialog } from "./FileDeleteDialog";

/** What a file's size is: the space it takes, as the system allocated it, not its length. */
export const SIZE_ON_DISK_HINT = "Space this file takes on disk. A sparse or compressed file can be longer than that.";

function FileList({
  files,
  onDelete,
  listRef,
}: {
  files: FileEntry[];
  onDelete: (file: FileEntry, index: number) => void;
  listRef: RefObject<HTMLUListElement | null>;
}) {
  if (files.length === 0) return <p className="py-8 text-center text-sm text-muted">No files directly in this folder.</p>;
  return (
    <ul ref={listRef} aria-label="Files" className="scroll-thin max-h-[50vh] overflow-auto rounded-xl bg-default/30 p-1">
      {files.map((file, index) => (
        <li key={file.name} className="group flex items-center gap-3 rounded-lg px-2 py-1.5 text-sm hover:bg-default/50">
          <FileIcon className="size-4 shrink-0 text-muted" aria-hidden="true" />
          {/* Names wrap rather than being cut: files are told apart by their whole names. */}
          <span className="selectable min-w-0 flex-1 wrap-anywhere" title={file.name}>
            {file.name}
          </span>
          {file.isLink && <span className="shrink-0 text-xs text-muted">(link)</span>}
          <span className="hidden w-36 shrink-0 whitespace-nowrap text-xs text-muted sm:block">{formatDate(file.modified)}</span>
          <span className="tabular w-20 shrink-0 whitespace-nowrap text-right font-medium" title={SIZE_ON_DISK_HINT}>
            {formatSize(file.bytes)}
          </span>
          <Button
            size="sm"
            variant="danger-soft"
            isIconOnly
            aria-label={`Delete ${file.name}`}
            data-file={file.name}
            className="opacity-70 group-hover:opacity-100"
            onPress={() => onDelete(file, index)}
          >
            <TrashIcon className="size-4" aria-hidden="true" />
          </Button>
        </li>
      ))}
    </ul>
  );
}

/**
 * The files directly inside one folder, each with its own delete. Open exactly while `node` is
 * set; every opening lists afresh.
 */
/** The folder's rating; for a folder the scan did not count, its word instead: it has no rating of its own. */
function FolderRatingChip({ folder }: { folder: NodeView }) {
  const word = notCountedWord(folder);
  if (word === null) return <RatingChip rating={folder.rating} />;
  return (
    <Chip color="warning" size="sm" variant="soft" className="shrink-0">
      {word}
    </Chip>
  );
}

export function FilesDialog({ node, onClose }: { node: NodeView | null; onClose: () => void }) {
  const listing = useScanStore((s) => s.files);
  // The file chosen for deletion, with its row's place in the list.
  const [chosen, setChosen] = useState<{ file: FileEntry; index: number } | null>(null);
  const folder = useHeldValue(node);
  const listRef = useRef<HTMLUListElement>(null);
  const doneRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    setChosen(null);
    if (!node) return;
    const { openFiles, closeFiles } = useScanStore.getState();
    void openFiles(node.id);
    return closeFiles;
  }, [node]);

  // Only this folder's listing is shown, never one another opening left behind.
  const shown = node !== null && listing?.folderId === node.id ? listing : null;
  const files = shown?.list ?? null;
  const error = shown?.error ?? null;

  // The confirmation closed: focus goes back to the row it came from, or, when that row went
  // with its file, to the row that took its place (the one before at the end), else to "Done".
  // The file is named from the list as the store holds it now, which the delete has already
  // changed, so the row named is one that stays, whether or not it has been drawn anew yet.
  // It is handed over as the confirmation closes, never left to fall to the page meanwhile.
  const closeConfirmation = (file: FileEntry, index: number) => {
    const list = useScanStore.getState().files?.list ?? [];
    const stays = list.some((f) => f.name === file.name);
    const next = stays ? file.name : list[Math.min(index, list.length - 1)]?.name;
    closeAndReturnFocus(
      () => setChosen(null),
      () => {
        if (next === undefined) return doneRef.current;
        const buttons = listRef.current?.querySelectorAll<HTMLElement>("li button[data-file]") ?? [];
        return [...buttons].find((button) => button.dataset.file === next);
      },
    );
  };

  return (
    <Modal.Backdrop isOpen={node !== null} onOpenChange={(open) => !open && onClose()}>
      <Modal.Container size="lg">
        <Modal.Dialog className="sm:max-w-[720px]">
          <Modal.CloseTrigger />
          {folder && (
            <>
              <Modal.Header>
                <Modal.Heading className="flex items-center gap-2">
                  <span className="truncate">{folder.name}</span>
                  <FolderRatingChip folder={folder} />
                </Modal.Heading>
                <PathText path={folder.path} className="selectable text-xs text-muted" />
              </Modal.Header>
              <Modal.Body>
                <p className="mb-2 text-sm text-muted">
                  {folder.ratingReason} Only files directly in this folder are listed; sub-folders are never deleted
                  here.
                </p>
                {error !== null && <FailureMessage words={error} />}
                {error === null && files === null && (
                  <div role="status" className="flex items-center justify-center gap-2 py-8 text-sm text-muted">
                    <Spinner size="sm" aria-hidden="true" />
                    Loading files…
                  </div>
                )}
                {files !== null && (
                  <FileList files={files} listRef={listRef} onDelete={(file, index) => setChosen({ file, index })} />
                )}
              </Modal.Body>
              <Modal.Footer>
                <Button ref={doneRef} variant="secondary" onPress={onClose}>
                  Done
                </Button>
              </Modal.Footer>
            </>
          )}
          {/* Inside this dialog's tree, so the confirmation stacks on top of it as its child. */}
          {node && chosen && (
            <FileDeleteDialog
              node={node}
              file={chosen.file}
              onClose={() => closeConfirmation(chosen.file, chosen.index)}
            />
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
