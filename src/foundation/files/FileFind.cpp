#include "foundation/files/FileFind.h"

#include "foundation/files/Path.h"

bool FileFind::FindFirst(const std::wstring& pattern)
{
    Close();
    error_ = ERROR_SUCCESS;
    search_ = UniqueSearch(FindFirstFileW(ToLongPath(pattern).c_str(), &entry_));
    return search_ || stop();
}

bool FileFind::FindNext()
{
    return search_ && (FindNextFileW(search_.get(), &entry_) || stop());
}

void FileFind::Close()
{
    search_.reset();
    entry_ = {};
}

bool FileFind::ReachedEnd() const
{
    // The empty root of a drive or share has not even the dot entries, so the search for them finds no file.
    return error_ == ERROR_NO_MORE_FILES || error_ == ERROR_FILE_NOT_FOUND;
}

bool FileFind::IsDots() const
{
    const std::wstring_view name = entry_.cFileName;
    return IsDirectory() && (name == L"." || name == L"..");
}

bool FileFind::stop()
{
    error_ = GetLastError();
    Close();
    return false;
}
