// Stored streams for the persistence tests: records, embedded blocks made by
// real OLE, and host streams in memory.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace rvtest {

using Microsoft::WRL::ComPtr;

inline constexpr std::uint32_t kBlockSignature = 0x434F4442;

// A record: each field followed by 0x17, then 0x00.
std::string Record(std::initializer_list<std::string> fields);

// The 12-byte block header.
std::string BlockHeader(std::uint32_t signature, std::uint32_t aspect, std::uint32_t size);
// A compound file framed as a block shown as content.
std::string Framed(const std::string& compoundFile, std::uint32_t aspect = DVASPECT_CONTENT);

// A compound file naming `clsid` at its root and holding nothing else.
std::string ClassOnlyCompoundFile(REFCLSID clsid);
// A compound file holding an object of `clsid` (not registered anywhere)
// whose cache holds a width x height picture (CF_DIB), saved by OLE.
std::string PictureCompoundFile(REFCLSID clsid, int width, int height);

// A compound file written byte by byte, as another implementation writes
// one: a root naming `clsid` and one 4,096-byte stream "CONTENTS" in sectors
// of its own; no "\1Ole" stream, no presentation.
std::string HandWrittenCompoundFile(REFCLSID clsid);

// A class that no registry knows, for stored objects without a server.
extern const CLSID kUnregisteredClass;

// A stream in memory holding `bytes`, at its start.
ComPtr<IStream> StreamOf(const std::string& bytes);
ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes);
// Every byte of a stream, from its start.
std::string BytesOf(IStream* stream);

// The position of `needle` in `haystack`, or npos.
inline std::size_t Find(const std::string& haystack, const std::string& needle) { return haystack.find(needle); }

}  // namespace rvtest
