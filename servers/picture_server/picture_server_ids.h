// What a container or a test needs to know of the sample picture server:
// its file, class, ProgIDs, verbs and the names of its storage streams.
#pragma once

#include <windows.h>
#include <ole2.h>

namespace picture_server {

inline constexpr wchar_t kDllFile[] = L"picture_server.dll";

// {6030DD78-F12B-4542-B106-D64B376E068B}
inline constexpr CLSID kClsidPicture = {
    0x6030dd78, 0xf12b, 0x4542, {0xb1, 0x06, 0xd6, 0x4b, 0x37, 0x6e, 0x06, 0x8b}};
inline constexpr wchar_t kClsidPictureText[] = L"{6030DD78-F12B-4542-B106-D64B376E068B}";
inline constexpr wchar_t kProgId[] = L"RvSample.Picture.1";
inline constexpr wchar_t kVersionIndependentProgId[] = L"RvSample.Picture";

inline constexpr wchar_t kUserTypeFull[] = L"RvSample Picture";
inline constexpr wchar_t kUserTypeShort[] = L"Picture";
inline constexpr wchar_t kUserTypeApplication[] = L"RvSample Picture Server";

// The clipboard format of the object's own data, named in the "\1CompObj"
// stream beside the full user type, so that any reader can name the object.
inline constexpr wchar_t kNativeFormatName[] = L"RvSample.Picture";

// The file extensions registration offers the class for. An extension that
// names no class gets the server's ProgID as its class, so that GetClassFile
// (and with it OleCreateFromFile) finds the server for such files; one whose
// class belongs to another program keeps it and gets the ProgID in its
// OpenWithProgids key.
inline constexpr const wchar_t* kFileExtensions[] = {L".bmp", L".png", L".jpg", L".jpeg", L".gif"};
inline constexpr wchar_t kOpenWithProgIdsKey[] = L"OpenWithProgids";
// Value beside an extension's default value in which an earlier version of
// the server kept the class it replaced; registering and unregistering give
// that class back.
inline constexpr wchar_t kPreviousClassValue[] = L"RvSample.Picture.PreviousClass";

// Verbs. The primary verb shows nothing (the server has no window); the
// reload verb reads the picture again from the file it came from, when that
// file was named in this process, and tells the view and data advise sinks
// that the picture changed.
inline constexpr LONG kVerbOpen = 0;
inline constexpr LONG kVerbReload = 1;

// OLEMISC flags of the content aspect: the picture cannot be linked into and
// draws the same on every device.
inline constexpr DWORD kMiscStatus = OLEMISC_CANTLINKINSIDE | OLEMISC_RENDERINGISDEVICEINDEPENDENT;

// Streams of an embedded picture's storage: the picture file's own bytes,
// and the full name of the file it was made from (UTF-16, no terminator).
inline constexpr wchar_t kPictureStream[] = L"PictureFile";
inline constexpr wchar_t kSourceStream[] = L"PictureSource";

// The most pixels a picture may have: its decoded pixels (three bytes each)
// must fit beside the decoder's own copy in a 32-bit process.
inline constexpr unsigned long long kMaxPicturePixels = 100'000'000;
// The most pixels of the presentation given to containers (the snapshot a
// stored object draws without the server): an 8 x 6 inch frame at 300 dpi.
inline constexpr unsigned long long kMaxSnapshotPixels = 2400ull * 1800ull;

// Answer of loading bytes that no codec of the system decodes as a picture.
inline constexpr HRESULT kNotAPicture = static_cast<HRESULT>(0x88982F60);  // WINCODEC_ERR_BADIMAGE
// Answer of the reload verb and of IPersistFile::Save without a name when
// the object has no file named in this process to read or write.
inline constexpr HRESULT kNoFileNamed = OLE_E_CANT_BINDTOSOURCE;
// Answer of loading an object whose stream ends before the size its storage
// states for it.
inline constexpr HRESULT kDamagedObject = STG_E_DOCFILECORRUPT;
// Answer of loading a picture with more pixels than the server takes.
inline constexpr HRESULT kPictureTooLarge = static_cast<HRESULT>(0x88982F51);  // WINCODEC_ERR_IMAGESIZEOUTOFRANGE

}  // namespace picture_server
