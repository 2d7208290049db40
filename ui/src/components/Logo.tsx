import { useId } from "react";

// The beam: the part of the ring around (50, 50) between radii 16 and 40 that lies between the
// directions towards (11.36, 39.65) and (27.06, 17.23); both points sit on the outer radius.
const BEAM = "M11.36 39.65A40 40 0 0 1 27.06 17.23L40.824 36.892A16 16 0 0 0 34.544 45.86Z";

export function Logo({ className = "size-7" }: { className?: string }) {
  const base = `logo${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  const gradient = `${base}-g`;
  const clip = `${base}-c`;
  return (
    <svg viewBox="4 4 56 56" className={className} aria-hidden="true">
      <defs>
        <linearGradient id={gradient} x1="14" y1="42" x2="32" y2="24" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="#3b82f6" stopOpacity="0" />
          <stop offset="0.55" stopColor="#3b82f6" stopOpacity="0.35" />
          <stop offset="1" stopColor="#60a5fa" stopOpacity="0.9" />
        </linearGradient>
        <clipPath id={clip}>
          <circle cx="28" cy="28" r="18" />
        </clipPath>
      </defs>
      <rect x="4" y="4" width="56" height="56" rx="14" fill="#0c1424" stroke="#26375a" strokeWidth="1.5" />
      <circle cx="28" cy="28" r="18" fill="#101b30" stroke="#2b3d62" strokeWidth="1.8" />
      <circle cx="28" cy="28" r="11" fill="none" stroke="#1f2e4c" strokeWidth="1" />
      <path d={BEAM} fill={`url(#${gradient})`} clipPath={`url(#${clip})`} />
      <circle cx="38" cy="16" r="1.5" fill="#5c6f94" />
      <circle cx="43" cy="25" r="1.1" fill="#5c6f94" />
      <circle cx="35.5" cy="21.5" r="0.9" fill="#5c6f94" />
      <circle cx="28" cy="28" r="3" fill="#c9dcff" />
      <line x1="50" y1="50" x2="29.35" y2="20.51" stroke="#8fd0ff" strokeWidth="3.2" strokeLinecap="round" />
      <circle cx="50" cy="50" r="5" fill="#0c1424" stroke="#8fd0ff" strokeWidth="2.4" />
    </svg>
  );
}
