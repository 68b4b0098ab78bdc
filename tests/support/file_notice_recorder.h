#pragma once

// Records what the local files tell the user (store::tellFileNotice) while it lives; the
// notices that waited for a presenter before it was made are dropped.

#include "store/file_notices.h"

#include <string>
#include <vector>

namespace testing_support {

class FileNoticeRecorder {
public:
    FileNoticeRecorder()
        : m_previous(store::setFileNoticePresenter([this](const store::FileNotice &notice) { notices.push_back(notice); }))
    {
        notices.clear();
    }
    ~FileNoticeRecorder() { store::setFileNoticePresenter(std::move(m_previous)); }
    FileNoticeRecorder(const FileNoticeRecorder &) = delete;
    FileNoticeRecorder &operator=(const FileNoticeRecorder &) = delete;

    // The messages, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> all;
        for (const store::FileNotice &notice : notices)
            all.push_back(notice.message);
        return all;
    }

    std::vector<store::FileNotice> notices;

private:
    store::FileNoticePresenter m_previous;
};

} // namespace testing_support
