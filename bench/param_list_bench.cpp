// Reading a report object's parameter record in front of embedded data of
// growing size, field by field and through its terminator (as a load reads
// it), against copying the whole stream (what reading it all at once costs).
// The record's reads should not grow with the data behind it.
#include "object/param_list.h"

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

ComPtr<IStream> RecordWithBlock(std::size_t blockBytes) {
    rv::TParamList list;
    for (const wchar_t* value : {L"2", L"1", L"1", L"1", L"C:\\pictures\\sample.bmp"}) list.Add(value);
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    list.SaveToStream(stream.Get());
    const std::string block(blockBytes, 'Z');
    ULONG written = 0;
    if (!block.empty()) stream->Write(block.data(), ULONG(block.size()), &written);
    return stream;
}

}  // namespace

int main() {
    constexpr int kRounds = 20;
    std::printf("%12s %18s %22s %18s\n", "block bytes", "record read, us", "to terminator, us", "whole copy, us");
    for (std::size_t block : {std::size_t(0), std::size_t(1) << 20, std::size_t(16) << 20, std::size_t(64) << 20}) {
        ComPtr<IStream> stream = RecordWithBlock(block);
        if (!stream) return 1;
        rv::TParamList list;
        INT64 offset = 0, length = 0;
        double start = Now();
        for (int i = 0; i < kRounds; ++i) list.LoadFromStream(stream.Get(), 5, offset, length);
        const double record = (Now() - start) / kRounds;

        start = Now();
        for (int i = 0; i < kRounds; ++i) list.LoadFromStreamToTerminator(stream.Get(), 5);
        const double toTerminator = (Now() - start) / kRounds;

        std::vector<char> buffer(static_cast<std::size_t>(length));
        start = Now();
        for (int i = 0; i < kRounds; ++i) {
            LARGE_INTEGER zero{};
            stream->Seek(zero, STREAM_SEEK_SET, nullptr);
            ULONG got = 0;
            stream->Read(buffer.data(), ULONG(buffer.size()), &got);
        }
        const double whole = (Now() - start) / kRounds;
        std::printf("%12zu %18.1f %22.1f %18.1f\n", block, record * 1e6, toTerminator * 1e6, whole * 1e6);
    }
    return 0;
}
