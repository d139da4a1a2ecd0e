// The driver's commands for the package tests: what only the system itself reads faithfully,
// after an install or from the packaged program. A file's version resource and manifest as
// Windows sees them, where a shortcut points, the current user's uninstall entry and folders,
// and which program file runs behind a window. Named values are "field=<name> text=<value>"
// records; fail (1) when the thing is not there.
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <utility>

#include "qdriver.h"

namespace qdriver {
namespace {

// A named value whose text may hold spaces: "field=<name> text=<value>".
void PrintField(const std::string& name, const std::wstring& value) {
  Print("field=" + name + " text=" + Escape(Utf8(value)));
}

std::string Version(DWORD ms, DWORD ls) {
  return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
         std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
}

// version <file>: the fixed versions, the translation, then every string of the first
// translation's string table that Explorer shows.
int CmdVersion(int argc, wchar_t** argv) {
  if (argc != 1) return kUsage;
  std::wstring file = WindowsPath(argv[0]);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) {
    Print("error=no version resource " + std::to_string(GetLastError()));
    return kFail;
  }
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return kFail;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed)
    return kFail;
  Print("file_version=" + Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
        " product_version=" + Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  struct Translation {
    WORD language, codepage;
  }* tr = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr),
                      &len) ||
      len < sizeof *tr)
    return kFail;
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", tr->language, tr->codepage);
  char lang[32];
  std::snprintf(lang, sizeof lang, "language=0x%04x codepage=%u", tr->language, tr->codepage);
  Print(lang);
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion",
                              L"InternalName", L"LegalCopyright", L"OriginalFilename",
                              L"ProductName", L"ProductVersion"}) {
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                       reinterpret_cast<void**>(&value), &len) &&
        value)
      PrintField(Utf8(name), value);
  }
  return kOk;
}

// manifest <file>: the application manifest (resource type 24, id 1) as it is stored.
int CmdManifest(int argc, wchar_t** argv) {
  if (argc != 1) return kUsage;
  HMODULE m = LoadLibraryExW(WindowsPath(argv[0]).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!m) {
    Print("error=cannot load " + std::to_string(GetLastError()));
    return kFail;
  }
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const char* bytes = g ? static_cast<const char*>(LockResource(g)) : nullptr;
  if (!bytes) {
    Print("error=no manifest");
    return kFail;
  }
  std::fwrite(bytes, 1, SizeofResource(m, r), stdout);
  return kOk;
}

// shortcut <lnk>: where a shell link points, as the shell resolves it.
int CmdShortcut(int argc, wchar_t** argv) {
  if (argc != 1) return kUsage;
  if (FAILED(CoInitialize(nullptr))) return kFail;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int rc = kFail;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(WindowsPath(argv[0]).c_str(), STGM_READ))) {
    wchar_t buf[MAX_PATH * 2] = L"";
    if (SUCCEEDED(link->GetPath(buf, MAX_PATH * 2, nullptr, 0))) {
      PrintField("target", buf);
      buf[0] = 0;
      link->GetArguments(buf, MAX_PATH * 2);
      PrintField("arguments", buf);
      rc = kOk;
    }
  } else {
    Print("error=cannot read the shortcut");
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return rc;
}

// folders: the current user's folders an install touches.
int CmdFolders(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  const std::pair<const char*, int> folders[] = {{"local_appdata", CSIDL_LOCAL_APPDATA},
                                                 {"programs", CSIDL_PROGRAMS},
                                                 {"startup", CSIDL_STARTUP}};
  for (auto [name, csidl] : folders) {
    wchar_t buf[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return kFail;
    PrintField(name, buf);
  }
  return kOk;
}

// uninstall-entry <name>: every value of HKCU\...\Uninstall\<name>; fails when the key is absent.
int CmdUninstallEntry(int argc, wchar_t** argv) {
  if (argc != 1) return kUsage;
  std::wstring path = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                      argv[0];
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    Print("absent=1");
    return kFail;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLen = 256, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      break;
    std::vector<BYTE> data(size + sizeof(wchar_t));
    nameLen = 256;
    if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
      break;
    if (type == REG_SZ || type == REG_EXPAND_SZ)
      PrintField(Utf8(name), reinterpret_cast<const wchar_t*>(data.data()));
    else if (type == REG_DWORD)
      PrintField(Utf8(name), std::to_wstring(*reinterpret_cast<const DWORD*>(data.data())));
  }
  RegCloseKey(key);
  return kOk;
}

// window-process <class>: for each top-level window of the class, its process and program file.
int CmdWindowProcess(int argc, wchar_t** argv) {
  if (argc != 1) return kUsage;
  const std::vector<HWND> found = FindTopLevel(argv[0]);
  for (HWND h : found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    std::wstring image;
    if (HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      wchar_t buf[MAX_PATH * 2];
      DWORD len = MAX_PATH * 2;
      if (QueryFullProcessImageNameW(p, 0, buf, &len)) image.assign(buf, len);
      CloseHandle(p);
    }
    Print("hwnd=" + HexPtr(h) + " pid=" + std::to_string(pid) + " text=" + Escape(Utf8(image)));
  }
  return found.empty() ? kFail : kOk;
}

constexpr Command kCommands[] = {
    {"version", "<file>", CmdVersion},
    {"manifest", "<file>", CmdManifest},
    {"shortcut", "<lnk>", CmdShortcut},
    {"folders", "", CmdFolders},
    {"uninstall-entry", "<name>", CmdUninstallEntry},
    {"window-process", "<class>", CmdWindowProcess},
};

}  // namespace

std::span<const Command> PackageCommands() { return kCommands; }

}  // namespace qdriver
