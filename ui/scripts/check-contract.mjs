// Type-checks the back end's recorded answers (a JSON file written by the C++ contract test)
// against the interface's declared types: the answers become an object literal that must
// satisfy `Contract`, so a missing, extra or renamed field, or a wrong word, is a type error.
//   node scripts/check-contract.mjs <answers.json>
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const answersFile = process.argv[2];
if (!answersFile) {
  console.error("usage: node scripts/check-contract.mjs <answers.json>");
  process.exit(2);
}
const answers = JSON.parse(readFileSync(answersFile, "utf8"));

const work = mkdtempSync(join(tmpdir(), "halvex-contract-"));
try {
  const contract = join(ui, "tests/contract/contract.ts").replace(/\.ts$/, "");
  const source = `import type { Contract } from ${JSON.stringify(contract)};
export const answers = ${JSON.stringify(answers, null, 2)} satisfies Contract;
`;
  const checked = join(work, "answers.ts");
  writeFileSync(checked, source);
  writeFileSync(
    join(work, "tsconfig.json"),
    JSON.stringify({
      extends: join(ui, "tsconfig.json"),
      compilerOptions: { noEmit: true, types: [], typeRoots: [join(ui, "node_modules/@types")] },
      files: [checked],
      include: [],
    }),
  );
  try {
    execFileSync(join(ui, "node_modules/.bin/tsc"), ["-p", join(work, "tsconfig.json")], { stdio: "inherit" });
  } catch {
    console.error(`The answers in ${answersFile} do not match the interface's types (see the errors above).`);
    process.exit(1);
  }
  console.log("contract: every answer and progress message matches the interface's types");
} finally {
  rmSync(work, { recursive: true, force: true });
}
