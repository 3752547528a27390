// What the status bar's result panel says of a page's last computation: what actually
// happened, never a "Complete" left over from an earlier one.
#pragma once

#include <QString>

enum class ResultStatus {
    None,      // nothing computed yet, or cleared
    Running,   // in progress in the background
    Complete,  // computed to its end, on show
    Cancelled, // stopped by the user; what was on show before stays
    Refused,   // the inputs were refused, or the computation failed; nothing new on show
};

inline QString ResultStatusText(ResultStatus status) {
    switch (status) {
    case ResultStatus::Running:
        return QStringLiteral("Running");
    case ResultStatus::Complete:
        return QStringLiteral("Complete");
    case ResultStatus::Cancelled:
        return QStringLiteral("Cancelled");
    case ResultStatus::Refused:
        return QStringLiteral("Refused");
    case ResultStatus::None:
        break;
    }
    return {};
}
