#include "ModuleText.h"

WCHAR* LoadWideText(HINSTANCE module, WCHAR* dest, int sizeInBytes, UINT entry) {
    const int capacity = sizeInBytes / static_cast<int>(sizeof(WCHAR));
    if (capacity <= 0) return dest;
    char scratch[128];
    if (LoadStringA(module, entry, scratch, sizeof scratch) <= 0) {
        dest[0] = L'\0';
        return dest;
    }
    // The source length -1 converts the terminator too; a conversion that does not fit fails
    // whole instead of leaving an unterminated part.
    if (MultiByteToWideChar(CP_ACP, 0, scratch, -1, dest, capacity) == 0) dest[0] = L'\0';
    return dest;
}

char* LoadAnsiText(HINSTANCE module, char* dest, int capacity, UINT entry) {
    if (capacity <= 0) return dest;
    if (LoadStringA(module, entry, dest, capacity) <= 0) dest[0] = '\0';
    return dest;
}
