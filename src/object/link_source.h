// Which linked objects may be brought up to date from their source when a
// report is printed. A link read from a stored project may name any source; an
// update binds it. Only a link to a file on this machine is updated; every
// other link is drawn from what its cache holds.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace rv {

// True when `object` is a link (IOleLink) whose source moniker names a file on
// this machine: a file moniker of a local path, or a file moniker followed
// only by item monikers (a part of that file, "file!item"). A path beginning
// with two separators (\\server\share, \\?\ and \\.\ forms), a path with a
// question mark (the system's prefixes, through which a share is reached too)
// and a path with a colon anywhere but after a leading drive letter (a URL)
// are not local.
// Nothing is bound to find out: the moniker is only asked its kind, its parts
// and the file moniker's display name. False when the object is no link or
// its source moniker cannot be had.
bool LinkSourceIsLocalFile(IUnknown* object);

}  // namespace rv
