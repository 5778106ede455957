/* The setup program of the updater's tests on Windows: a real Windows program that the updater
 * starts as it starts a published setup program. It writes the arguments it was started with,
 * one a line in UTF-8, to the file that the text after its program image names, and then waits
 * for a file to appear when that text names one:
 *     tavik-record=C:/path/record.txt
 *     tavik-wait=C:/path/weiter
 * The text travels inside the package, so the signature covers it as it covers a script. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* The whole program file as the updater stored it. */
static char* readOwnFile(size_t* size) {
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(NULL, path, 32768);
    if (n == 0 || n >= 32768)
        return NULL;
    FILE* f = _wfopen(path, L"rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    long length = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* data = length > 0 ? malloc((size_t)length + 1) : NULL;
    if (data && fread(data, 1, (size_t)length, f) != (size_t)length) {
        free(data);
        data = NULL;
    }
    fclose(f);
    if (data) {
        data[length] = 0;
        *size = (size_t)length;
    }
    return data;
}

/* The value of the last line "key=value" in data (UTF-8, as a wide string), or NULL. */
static wchar_t* instruction(const char* data, size_t size, const char* key) {
    const size_t keyLength = strlen(key);
    const char* found = NULL;
    for (size_t i = 0; i + keyLength < size; ++i)
        if ((i == 0 || data[i - 1] == '\n') && memcmp(data + i, key, keyLength) == 0)
            found = data + i + keyLength;
    if (!found)
        return NULL;
    const char* end = found;
    while (end < data + size && *end != '\n' && *end != '\r' && *end != 0)
        ++end;
    const int chars = MultiByteToWideChar(CP_UTF8, 0, found, (int)(end - found), NULL, 0);
    wchar_t* value = calloc((size_t)chars + 1, sizeof(wchar_t));
    if (value)
        MultiByteToWideChar(CP_UTF8, 0, found, (int)(end - found), value, chars);
    return value;
}

int main(void) {
    size_t size = 0;
    char* data = readOwnFile(&size);
    if (!data)
        return 2;
    wchar_t* record = instruction(data, size, "tavik-record=");
    wchar_t* wait = instruction(data, size, "tavik-wait=");
    if (!record)
        return 3;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    /* Written under a temporary name and then renamed, so that a reader sees all or nothing. */
    wchar_t partial[32800];
    _snwprintf(partial, 32800, L"%ls.part", record);
    partial[32799] = 0;
    FILE* out = _wfopen(partial, L"wb");
    if (!out)
        return 4;
    for (int i = 1; argv && i < argc; ++i) {
        char line[4096];
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof line, NULL, NULL);
        if (n > 0)
            fprintf(out, "%s\n", line);
    }
    fclose(out);
    if (!MoveFileExW(partial, record, MOVEFILE_REPLACE_EXISTING))
        return 5;
    /* At most a minute, so that no test waits for ever. */
    for (int waited = 0; wait && waited < 60000; waited += 50) {
        if (GetFileAttributesW(wait) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(50);
    }
    return 0;
}
