import type { JSX, SVGProps } from "react";

export type IconProps = SVGProps<SVGSVGElement>;
export type Icon = (props: IconProps) => JSX.Element;

// 16-unit line icons: one stroked path each, drawn in the current text colour, so the caller's
// classes decide size and colour. They stand beside a text or a label that says what they mean,
// so assistive technology skips them unless a caller says otherwise.
function lineIcon(d: string, name: string): Icon {
  const LineIcon = (props: IconProps) => (
    <svg width={16} height={16} viewBox="0 0 16 16" fill="none" aria-hidden="true" {...props}>
      <path d={d} stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
  LineIcon.displayName = name;
  return LineIcon;
}

const circle = (cx: number, cy: number, r: number) =>
  `M${cx} ${cy - r}a${r} ${r} 0 1 0 0 ${2 * r}a${r} ${r} 0 1 0 0 ${-2 * r}z`;

export const DiskIcon = lineIcon(
  "M2.75 9.25h10.5M2.75 9.25l1.6-5.1a1.5 1.5 0 0 1 1.43-1.05h4.44a1.5 1.5 0 0 1 1.43 1.05l1.6 5.1v2.5a1.5 1.5 0 0 1-1.5 1.5h-7.5a1.5 1.5 0 0 1-1.5-1.5zM10.75 11.25h.5",
  "DiskIcon",
);
export const HistoryIcon = lineIcon(
  "M2.75 8a5.25 5.25 0 1 0 1.54-3.71M2.75 2.75v2.5h2.5M8 5.25V8l1.75 1.75",
  "HistoryIcon",
);
export const CopyIcon = lineIcon(
  "M7.25 5.75h4.5a1.5 1.5 0 0 1 1.5 1.5v4.5a1.5 1.5 0 0 1-1.5 1.5h-4.5a1.5 1.5 0 0 1-1.5-1.5v-4.5a1.5 1.5 0 0 1 1.5-1.5zM10.25 5.75v-1.5a1.5 1.5 0 0 0-1.5-1.5h-4.5a1.5 1.5 0 0 0-1.5 1.5v4.5a1.5 1.5 0 0 0 1.5 1.5h1.5",
  "CopyIcon",
);
export const TrashIcon = lineIcon(
  "M2.75 4.25h10.5M6.25 4.25V3.5a.75.75 0 0 1 .75-.75h2a.75.75 0 0 1 .75.75v.75M4.25 4.25l.6 8.1a1 1 0 0 0 1 .9h4.3a1 1 0 0 0 1-.9l.6-8.1M6.75 7v3.5M9.25 7v3.5",
  "TrashIcon",
);
export const GearIcon = lineIcon(
  `${circle(8, 8, 4.25)}${circle(8, 8, 1.75)}M8 1.75v2M8 12.25v2M1.75 8h2M12.25 8h2M3.58 3.58l1.41 1.41M11.01 11.01l1.41 1.41M3.58 12.42l1.41-1.41M11.01 4.99l1.41-1.41`,
  "GearIcon",
);
export const MonitorIcon = lineIcon(
  "M3.25 2.75h9.5a1.5 1.5 0 0 1 1.5 1.5v5.5a1.5 1.5 0 0 1-1.5 1.5h-9.5a1.5 1.5 0 0 1-1.5-1.5v-5.5a1.5 1.5 0 0 1 1.5-1.5zM8 11.25v2M5.25 13.25h5.5",
  "MonitorIcon",
);
export const SunIcon = lineIcon(
  `${circle(8, 8, 2.75)}M8 1.75v1M8 13.25v1M1.75 8h1M13.25 8h1M3.58 3.58l.71.71M11.71 11.71l.71.71M3.58 12.42l.71-.71M11.71 4.29l.71-.71`,
  "SunIcon",
);
export const MoonIcon = lineIcon("M13.25 9.6A5.5 5.5 0 1 1 6.4 2.75a4.5 4.5 0 0 0 6.85 6.85z", "MoonIcon");
export const CheckCircleIcon = lineIcon(`${circle(8, 8, 5.75)}M5.5 8.25l1.75 1.75 3.25-3.5`, "CheckCircleIcon");
export const WarningIcon = lineIcon(
  "M7.13 2.75a1 1 0 0 1 1.74 0l5.2 9a1 1 0 0 1-.87 1.5H2.8a1 1 0 0 1-.87-1.5zM8 6.25v2.75M8 11.25h.01",
  "WarningIcon",
);
export const ShieldAlertIcon = lineIcon(
  "M8 1.75l5 1.9v4.1c0 3-2.1 5.3-5 6.5-2.9-1.2-5-3.5-5-6.5v-4.1zM8 5.25v3M8 10.75h.01",
  "ShieldAlertIcon",
);
export const LockIcon = lineIcon(
  "M4.25 7.25h7.5a1 1 0 0 1 1 1v4.5a1 1 0 0 1-1 1h-7.5a1 1 0 0 1-1-1v-4.5a1 1 0 0 1 1-1zM5.5 7.25v-2a2.5 2.5 0 0 1 5 0v2",
  "LockIcon",
);
export const InfoIcon = lineIcon(`${circle(8, 8, 5.75)}M8 7.25v3.5M8 5.25h.01`, "InfoIcon");
export const RefreshIcon = lineIcon("M13.25 8a5.25 5.25 0 1 1-1.54-3.71M13.25 2.75v2.5h-2.5", "RefreshIcon");
export const FolderOpenIcon = lineIcon(
  "M2.75 12.25v-8a1 1 0 0 1 1-1h2.6l1.5 1.5h4.4a1 1 0 0 1 1 1v1.5M2.75 12.25l1.6-4.6a1 1 0 0 1 .95-.65h8.4a.75.75 0 0 1 .7 1l-1.5 3.9a1 1 0 0 1-.93.6h-9.22",
  "FolderOpenIcon",
);
export const FolderIcon = lineIcon(
  "M2.75 4.25a1 1 0 0 1 1-1h2.6l1.5 1.5h4.4a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1h-8.5a1 1 0 0 1-1-1z",
  "FolderIcon",
);
export const FileIcon = lineIcon(
  "M4.75 1.75h4.5l3 3v8.5a1 1 0 0 1-1 1h-6.5a1 1 0 0 1-1-1v-10.5a1 1 0 0 1 1-1zM9.25 1.75v3h3M6 8.75h4M6 11.25h4",
  "FileIcon",
);
export const PackageIcon = lineIcon(
  "M8 1.75l5.25 2.75v7L8 14.25 2.75 11.5v-7zM2.75 4.5L8 7.25l5.25-2.75M8 7.25v7M5.4 3.1l5.25 2.8",
  "PackageIcon",
);
export const SearchIcon = lineIcon(`${circle(7, 7, 4.25)}M10.1 10.1l3.15 3.15`, "SearchIcon");
export const EllipsisIcon = lineIcon(
  `${circle(3.5, 8, 0.5)}${circle(8, 8, 0.5)}${circle(12.5, 8, 0.5)}`,
  "EllipsisIcon",
);
export const ChevronRightIcon = lineIcon("M6 3.75L10.25 8 6 12.25", "ChevronRightIcon");
export const ChevronDownIcon = lineIcon("M3.75 6L8 10.25 12.25 6", "ChevronDownIcon");
export const ArrowUpIcon = lineIcon("M8 13.25V2.75M3.75 7L8 2.75 12.25 7", "ArrowUpIcon");
export const ArrowDownIcon = lineIcon("M8 2.75v10.5M3.75 9L8 13.25 12.25 9", "ArrowDownIcon");
