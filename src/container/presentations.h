// The pictures a container keeps in its object's cache, so that a stored
// object draws where its server is missing: a drawable presentation of the
// content, kept current "on save", and an icon presentation of its own.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>

namespace rv {

// Makes sure the object keeps a picture of `aspect` that its cache can draw
// and that is saved with it: a metafile where the object gives one, else a
// device-independent bitmap, cached "on save" so that every save refreshes it.
// The picture is taken at once where the object's view is its cache; an
// object that draws its view itself is not asked for it before it is saved
// (making it renders the whole picture). True when the picture is left to
// the next save: the presentations saved with the object lag behind it.
bool EnsureDrawablePresentation(IOleObject* object, DWORD aspect);

// Brings the presentations cached "on save" up to date from a running object.
void UpdateSavedPresentations(IOleObject* object);

// Gives the object an icon presentation of the container's own, labelled
// with the file's name, which the cache draws and saves. (OLERENDER_FORMAT
// with the icon aspect is refused, and the system may have no icon of the
// class to give.)
HRESULT CacheIcon(IOleObject* object, const std::wstring& fileName);

}  // namespace rv
