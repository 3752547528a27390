// The rule that lets a window of fixed-position controls grow: every listed control keeps the
// geometry it was designed with at the window's first size, and when the window grows each of
// its edges moves by a share (0, 1/2 or 1) of the growth of the control it sits in. A left and
// a right edge that both follow move the control; a right edge alone widens it.
//
// Qt's layouts cannot reproduce the designed geometry where controls overlap or share pixels;
// this rule does, and keeps all of the window's resize behaviour in one table. Pages of a tab
// widget fill its page area by themselves, so a page (with its own layout or with anchored
// controls) grows as its tab widget does.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <initializer_list>
#include <map>
#include <vector>

class Anchors {
  public:
    // Shares of the container's growth that each edge follows.
    struct Edges {
        double Left, Top, Right, Bottom;
    };
    static constexpr Edges Stretch{0, 0, 1, 1};     // both right and bottom edges follow
    static constexpr Edges MoveRight{1, 0, 1, 0};   // keeps its size, moves with the right edge
    static constexpr Edges StretchDown{0, 0, 0, 1}; // grows downwards only
    static constexpr Edges Bottom{0, 1, 1, 1};      // sits on the bottom edge, widens
    static constexpr Edges Corner{1, 1, 1, 1};      // moves with the bottom-right corner

    struct Entry {
        QWidget *Widget;
        Edges Follow;
    };

    // `root`'s growth is what the window hands in to Apply; the entries are given containers
    // before the controls in them, each with the geometry it has now (its designed one).
    Anchors(QWidget *root, std::initializer_list<Entry> entries);

    // Places every control for a window that is `growth` larger than its first size; a
    // negative growth counts as none (controls never shrink below their design).
    void Apply(QSize growth);

    // The growth a control got from the last Apply: 0 for controls that are not listed.
    QSize GrowthOf(const QWidget *widget) const;
    // The geometry a control was designed with.
    QRect Designed(const QWidget *widget) const;

  private:
    struct Item {
        QWidget *Widget;
        Edges Follow;
        QRect Design;
    };
    // How much the container a control sits in has grown: a listed control's own growth, the
    // root's, or for a page of a tab widget (and the stack that holds the pages) its tab
    // widget's.
    QSize ContainerGrowth(const QWidget *container) const;

    QWidget *root_;
    std::vector<Item> items_;
    QSize rootGrowth_{0, 0};
    std::map<const QWidget *, QSize> growth_;
};
