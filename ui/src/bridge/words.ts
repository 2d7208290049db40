// The words and limits both sides of the bridge agree on, each spelled once. The back end
// spells them in its own records (and the contract test holds the two together).

export const RATINGS = ["safe", "warning", "critical"] as const;
export type Rating = (typeof RATINGS)[number];

/** Why the listing of a folder failed. */
export const SCAN_ISSUES = ["permissionDenied", "notFound", "otherVolume", "other", "notListed"] as const;
export type ScanIssue = (typeof SCAN_ISSUES)[number];

/** The stages of a duplicate search, in the order they run. */
export const DUPE_STAGES = ["listing", "grouping", "quickHash", "fullHash", "done"] as const;
export type DupeStage = (typeof DUPE_STAGES)[number];

/** The most children one `get_children` answer holds (the back end clamps to the same). */
export const CHILDREN_LIMIT = 5000;
