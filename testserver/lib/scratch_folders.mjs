// Folders of the files a fixture writes while it serves (uploads, imports, GeoPackages), each
// kept for its owner (the fixture's demo organisation): removed when the owner lets it go, with
// the fixture (`Fixture.dispose`), and at the process's exit. One process may serve several
// fixtures at once (pool.mjs), so no fixture may remove or reuse another's folder; and a
// 300 MB upload left behind by every run fills the disk.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const folders = new Map(); // owner -> Set of folders

process.on("exit", () => {
  for (const owned of folders.values()) for (const dir of owned) rmSync(dir, { recursive: true, force: true });
});

// A new empty folder for `owner`, named after `prefix`.
export function scratchFolder(owner, prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  let owned = folders.get(owner);
  if (!owned) folders.set(owner, (owned = new Set()));
  owned.add(dir);
  return dir;
}

// Removes one of `owner`'s folders with what it holds.
export function removeScratchFolder(owner, dir) {
  if (!folders.get(owner)?.delete(dir)) return;
  rmSync(dir, { recursive: true, force: true });
}

// Removes all of `owner`'s folders.
export function releaseScratchFolders(owner) {
  const owned = folders.get(owner);
  folders.delete(owner);
  for (const dir of owned ?? []) rmSync(dir, { recursive: true, force: true });
}
