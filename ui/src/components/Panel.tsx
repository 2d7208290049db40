import type { ReactNode } from "react";

export function Panel({
  className = "",
  children,
  strong = false,
}: {
  className?: string;
  children?: ReactNode;
  strong?: boolean;
}) {
  return <section className={`${strong ? "glass-strong" : "glass"} rounded-2xl ${className}`}>{children}</section>;
}
