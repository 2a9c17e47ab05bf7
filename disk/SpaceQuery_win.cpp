/*
 * Turns a drive number into a root path and asks Windows for its free and total bytes. The pointer
 * set in the constructor decides which call Query makes. A failed call is not retried through the
 * other one; both figures stay at -1.
 */
#include <windows.h>

#include "disk/SpaceQuery.h"

namespace marlune {
namespace {

using ExtendedQuery = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// The extended query is looked up once; very old systems lack it and get the
// cluster arithmetic of the basic query instead.
class WindowsSpaceQuery final : public SpaceQuery {
public:
    WindowsSpaceQuery()
    {
        // GetModuleHandle adds no reference, so there is nothing to release.
        if (HMODULE kernel = ::GetModuleHandleA("kernel32.dll"))
            extended_ = reinterpret_cast<ExtendedQuery>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
    }

    std::string Place(DriveNumberT) const override { return {}; }

    SpaceFigures Query(DriveNumberT drive) const override
    {
        // '@' comes just before 'A', so drive 3 gives "C:\".
        const char root[4] = {static_cast<char>('@' + drive), ':', '\\', 0};
        const char* path = drive != 0 ? root : nullptr;  // none: the current directory's drive
        if (extended_) {
            ULARGE_INTEGER freeToCaller{}, total{};
            if (!extended_(path, &freeToCaller, &total, nullptr))
                return {};
            return {static_cast<SpaceValue>(freeToCaller.QuadPart), static_cast<SpaceValue>(total.QuadPart)};
        }
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        if (!::GetDiskFreeSpaceA(path, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
            return {};
        // Converted first so the products are formed in SpaceValue: 8 sectors * 512 bytes *
        // 1,048,576 clusters is 2^32, which a DWORD wraps to 0.
        const SpaceValue cluster = static_cast<SpaceValue>(sectorsPerCluster) * bytesPerSector;
        return {cluster * freeClusters, cluster * totalClusters};
    }

private:
    ExtendedQuery extended_ = nullptr;
};

}  // namespace

std::unique_ptr<SpaceQuery> MakePlatformSpaceQuery() { return std::make_unique<WindowsSpaceQuery>(); }

}  // namespace marlune
