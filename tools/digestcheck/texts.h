// Every text that digestcheck writes: the listing's lines and its messages at the console.
// "%s" marks a value filled in where the text is used.
#pragma once

namespace hv::digestcheck::texts {

// The listing file.
inline constexpr char kListingProduced[] = "Listing produced %s";
inline constexpr char kFileNotFoundIn[] = ": file not found in %s";
inline constexpr char kAndFolder[] = " and %s";
inline constexpr char kUnreadable[] = "unreadable: %s";
inline constexpr char kNotRegularFile[] = "not a regular file";
inline constexpr char kNoDigest[] = "no SHA-256 digest available";

// The console.
inline constexpr char kCannotCreate[] =
    "digestcheck: cannot create %s: %s. Run digestcheck in a folder that you may write to.\n";
inline constexpr char kCannotWrite[] =
    "digestcheck: cannot write %s: %s. Make room on the disk, then run digestcheck again.\n";
// A run that finds neither folder writes no listing: the console alone says why.
inline constexpr char kNoInstallation[] =
    "digestcheck: gdx and Veltrane Vessonic are not installed: no installation of "
    "the programs is registered in the system root %s, so no listing was written. Install or "
    "stage the programs, or set HOLVISTA_ROOT to the root they are installed in, and run "
    "digestcheck again.\n";
inline constexpr char kNoRoot[] =
    "digestcheck: there is no system root at %s, so no listing was written. Set HOLVISTA_ROOT "
    "to the root the programs are installed in, or stage one with scripts/stage-root.sh, and "
    "run digestcheck again.\n";

}  // namespace hv::digestcheck::texts
