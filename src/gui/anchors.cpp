#include "anchors.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

Anchors::Anchors(QWidget *root, std::initializer_list<Entry> entries) : root_(root) {
    items_.reserve(entries.size());
    for (const Entry &entry : entries)
        items_.push_back({entry.Widget, entry.Follow, entry.Widget->geometry()});
}

QSize Anchors::ContainerGrowth(const QWidget *container) const {
    for (const QWidget *w = container; w; w = w->parentWidget()) {
        if (w == root_)
            return rootGrowth_;
        if (const auto found = growth_.find(w); found != growth_.end())
            return found->second;
        // A tab widget's pages and their stack fill its page area: they grow as it does.
        const QWidget *parent = w->parentWidget();
        const bool inTabs = qobject_cast<const QStackedWidget *>(w) ||
                            (parent && qobject_cast<const QStackedWidget *>(parent)) ||
                            qobject_cast<const QTabWidget *>(w);
        if (!inTabs)
            return {0, 0};
    }
    return {0, 0};
}

void Anchors::Apply(QSize growth) {
    rootGrowth_ = growth.expandedTo(QSize(0, 0));
    growth_.clear();
    // The same share of the same growth moves two touching edges alike.
    const auto share = [](double part, int whole) {
        return static_cast<int>(std::floor(part * whole));
    };
    for (const Item &item : items_) {
        const QSize outer = ContainerGrowth(item.Widget->parentWidget());
        const QRect &d = item.Design;
        const int left = d.left() + share(item.Follow.Left, outer.width());
        const int top = d.top() + share(item.Follow.Top, outer.height());
        const int right = d.x() + d.width() + share(item.Follow.Right, outer.width());
        const int bottom = d.y() + d.height() + share(item.Follow.Bottom, outer.height());
        const QRect placed(left, top, right - left, bottom - top);
        growth_[item.Widget] = placed.size() - d.size();
        if (item.Widget->geometry() != placed)
            item.Widget->setGeometry(placed);
    }
}

QSize Anchors::GrowthOf(const QWidget *widget) const {
    const auto found = growth_.find(widget);
    return found == growth_.end() ? QSize(0, 0) : found->second;
}

QRect Anchors::Designed(const QWidget *widget) const {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [widget](const Item &item) { return item.Widget == widget; });
    return found == items_.end() ? QRect() : found->Design;
}
