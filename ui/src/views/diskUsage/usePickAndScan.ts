import { useCallback } from "react";
import { api } from "../../bridge/api";
import { useScanStore } from "../../stores/scanStore";

/** Asks for a folder and scans it; a cancelled picker changes nothing. */
export function usePickAndScan(): () => Promise<void> {
  const startScan = useScanStore((s) => s.startScan);
  return useCallback(async () => {
    const path = await api.pickFolder();
    if (path) await startScan(path);
  }, [startScan]);
}
