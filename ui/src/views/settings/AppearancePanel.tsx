import { ToggleButton, ToggleButtonGroup } from "@heroui/react";
import { MonitorIcon, MoonIcon, SunIcon } from "../../components/icons";
import { Panel } from "../../components/Panel";
import { useThemeStore, type ThemeChoice } from "../../stores/themeStore";

/** The theme choice: System, Light or Dark, applied at once and remembered across starts. */
export function AppearancePanel() {
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  return (
    <Panel className="p-5">
      <h2 className="mb-1 font-semibold">Appearance</h2>
      <p className="mb-3 text-sm text-muted">Follow your system, or pick light or dark.</p>
      <ToggleButtonGroup
        aria-label="Theme"
        selectionMode="single"
        disallowEmptySelection
        selectedKeys={new Set([theme])}
        onSelectionChange={(keys) => {
          const [next] = keys;
          if (next !== undefined && next !== theme) setTheme(next as ThemeChoice);
        }}
      >
        <ToggleButton id="system">
          <MonitorIcon className="size-4" aria-hidden="true" />
          System
        </ToggleButton>
        <ToggleButton id="light">
          <ToggleButtonGroup.Separator />
          <SunIcon className="size-4" aria-hidden="true" />
          Light
        </ToggleButton>
        <ToggleButton id="dark">
          <ToggleButtonGroup.Separator />
          <MoonIcon className="size-4" aria-hidden="true" />
          Dark
        </ToggleButton>
      </ToggleButtonGroup>
    </Panel>
  );
}
