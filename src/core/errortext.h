// The texts of errors in the user's words: a database error, a failed number
// conversion, a failed system call on a file.
#pragma once

#include <QString>

#include <exception>

// "資料庫唯讀, 不能儲存任何更改.": the data file can only be read.
QString readOnlyMessage();
// What a failed system call on a file means, in Chinese, with the system's
// own English wording after it: "找不到該檔案或目錄 (No such file or directory)".
QString systemErrorText(int errnum);

// The text the error box shows for an exception: for a database error the
// meaning of SQLite's common failures in Chinese, its own text after it.
QString exceptionText(const std::exception& error);
