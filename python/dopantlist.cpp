#include "dopantlist.h"

#include <cmath>

#include <algorithm>
#include <optional>
#include <utility>

#include "inputs.h"

namespace py = pybind11;
using namespace py::literals;

namespace veltrane::python {

std::vector<DopantEntry> &DopantList::Get() const {
    return Owner.cast<Inputs &>().Run.*Entries;
}

namespace {

constexpr const char *kDopantShape = "each dopant is (name, energy_meV, density_cm3)";

DopantEntry EntryFrom(const char *kind, py::handle item) {
    const std::string prefix = std::string(kind) + " entries: ";
    const bool sequence = py::isinstance<py::sequence>(item) && !py::isinstance<py::str>(item) &&
                          !py::isinstance<py::bytes>(item);
    if (sequence && py::len(item) == 3) {
        const py::sequence fields = py::reinterpret_borrow<py::sequence>(item);
        const char *names[] = {"energy", "density"};
        for (int k = 1; k <= 2; ++k) {
            if (py::isinstance<py::str>(fields[k]))
                throw py::type_error(prefix + "the " + names[k - 1] + " of " +
                                     std::string(py::repr(item)) +
                                     " is a text, not a number: " + kDopantShape);
        }
    }
    py::detail::make_caster<Dopant> caster;
    if (!sequence || !caster.load(item, true))
        throw py::type_error(prefix + kDopantShape + ", not " + std::string(py::repr(item)));
    const Dopant dopant = py::detail::cast_op<Dopant>(std::move(caster));
    // An energy of a density's size beside a density of an energy's: the fields are swapped.
    if (std::get<1>(dopant) >= 1e4 && std::abs(std::get<2>(dopant)) < 1e4)
        throw py::value_error(prefix + kDopantShape + ", not " + std::string(py::repr(item)) +
                              " (energy and density swapped?)");
    return DopantTexts(kind, {dopant}).front();
}

// A text that is no number raises the window's conversion error when its entry is read.
py::object Value(const DopantEntry &entry) {
    return py::cast(DopantValue(entry));
}

py::list Values(const std::vector<DopantEntry> &entries) {
    py::list values;
    for (const DopantEntry &entry : entries)
        values.append(Value(entry));
    return values;
}

std::size_t Position(const std::vector<DopantEntry> &entries, Py_ssize_t index) {
    const auto size = static_cast<Py_ssize_t>(entries.size());
    if (index < 0)
        index += size;
    if (index < 0 || index >= size)
        throw py::index_error("dopant list index out of range");
    return static_cast<std::size_t>(index);
}

struct Slice {
    Py_ssize_t Start, Stop, Step, Length;
};

Slice Positions(const std::vector<DopantEntry> &entries, const py::slice &slice) {
    Slice s{};
    if (!slice.compute(static_cast<py::ssize_t>(entries.size()), &s.Start, &s.Stop, &s.Step,
                       &s.Length))
        throw py::error_already_set();
    return s;
}

std::optional<std::size_t> Find(const std::vector<DopantEntry> &entries, py::handle value) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Value(entries[i]).equal(value))
            return i;
    return std::nullopt;
}

} // namespace

std::vector<DopantEntry> DopantsAssigned(const char *kind, py::handle value) {
    if (py::isinstance<DopantList>(value))
        return value.cast<const DopantList &>().Get(); // a copy, texts and all
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
        !py::isinstance<py::iterable>(value))
        throw py::type_error(std::string(kind) + "s are a list of (name, energy in meV, density " +
                             "in cm^-3), not " + std::string(py::repr(value)));
    std::vector<DopantEntry> entries;
    for (const py::handle item : value)
        entries.push_back(EntryFrom(kind, item));
    return entries;
}

void BindDopantList(py::module_ &m) {
    py::class_<DopantList> cls(m, "DopantList", R"(Inputs.donors or Inputs.acceptors.

A list of (name, energy in meV, density in cm^-3) over the Inputs it came from: append, insert,
extend, item and slice assignment, del, pop, remove, clear and reverse edit that Inputs, each
new entry checked as assigning the whole list checks it (all or nothing). It compares equal to
a plain list of the same tuples; list(), copy() and pickling give such a plain list.)");
    cls.def("__len__", [](const DopantList &self) { return self.Get().size(); });
    cls.def("__getitem__", [](const DopantList &self, Py_ssize_t index) {
        const std::vector<DopantEntry> &entries = self.Get();
        return Value(entries[Position(entries, index)]);
    });
    cls.def("__getitem__", [](const DopantList &self, const py::slice &slice) {
        const std::vector<DopantEntry> &entries = self.Get();
        const Slice s = Positions(entries, slice);
        py::list values;
        for (Py_ssize_t k = 0, i = s.Start; k < s.Length; ++k, i += s.Step)
            values.append(Value(entries[static_cast<std::size_t>(i)]));
        return values;
    });
    cls.def("__setitem__", [](const DopantList &self, Py_ssize_t index, py::handle item) {
        DopantEntry entry = EntryFrom(self.Kind, item);
        std::vector<DopantEntry> &entries = self.Get();
        entries[Position(entries, index)] = std::move(entry);
    });
    cls.def("__setitem__", [](const DopantList &self, const py::slice &slice, py::handle items) {
        std::vector<DopantEntry> added = DopantsAssigned(self.Kind, items);
        std::vector<DopantEntry> &entries = self.Get();
        const Slice s = Positions(entries, slice);
        if (s.Step == 1) {
            const auto first = entries.begin() + s.Start;
            entries.erase(first, first + s.Length);
            entries.insert(entries.begin() + s.Start, std::make_move_iterator(added.begin()),
                           std::make_move_iterator(added.end()));
            return;
        }
        if (static_cast<Py_ssize_t>(added.size()) != s.Length)
            throw py::value_error("attempt to assign sequence of size " +
                                  std::to_string(added.size()) + " to extended slice of size " +
                                  std::to_string(s.Length));
        for (Py_ssize_t k = 0, i = s.Start; k < s.Length; ++k, i += s.Step)
            entries[static_cast<std::size_t>(i)] = std::move(added[static_cast<std::size_t>(k)]);
    });
    cls.def("__delitem__", [](const DopantList &self, Py_ssize_t index) {
        std::vector<DopantEntry> &entries = self.Get();
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(Position(entries, index)));
    });
    cls.def("__delitem__", [](const DopantList &self, const py::slice &slice) {
        std::vector<DopantEntry> &entries = self.Get();
        const Slice s = Positions(entries, slice);
        std::vector<bool> gone(entries.size());
        for (Py_ssize_t k = 0, i = s.Start; k < s.Length; ++k, i += s.Step)
            gone[static_cast<std::size_t>(i)] = true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!gone[i])
                entries[kept++] = std::move(entries[i]);
        entries.resize(kept);
    });
    cls.def(
        "insert",
        [](const DopantList &self, Py_ssize_t index, py::handle item) {
            DopantEntry entry = EntryFrom(self.Kind, item);
            std::vector<DopantEntry> &entries = self.Get();
            const auto size = static_cast<Py_ssize_t>(entries.size());
            index = std::clamp(index < 0 ? index + size : index, Py_ssize_t{0}, size);
            entries.insert(entries.begin() + index, std::move(entry));
        },
        "index"_a, "dopant"_a);
    cls.def(
        "append",
        [](const DopantList &self, py::handle item) {
            DopantEntry entry = EntryFrom(self.Kind, item);
            self.Get().push_back(std::move(entry));
        },
        "dopant"_a);
    const auto extend = [](const DopantList &self, py::handle items) {
        std::vector<DopantEntry> added = DopantsAssigned(self.Kind, items);
        std::vector<DopantEntry> &entries = self.Get();
        entries.insert(entries.end(), std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
    };
    cls.def("extend", extend, "dopants"_a);
    cls.def("__iadd__", [extend](const py::object &self, py::handle items) {
        extend(self.cast<const DopantList &>(), items);
        return self;
    });
    cls.def(
        "pop",
        [](const DopantList &self, Py_ssize_t index) {
            std::vector<DopantEntry> &entries = self.Get();
            if (entries.empty())
                throw py::index_error("pop from empty dopant list");
            const std::size_t at = Position(entries, index);
            py::object value = Value(entries[at]);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
            return value;
        },
        "index"_a = -1);
    cls.def(
        "remove",
        [](const DopantList &self, py::handle value) {
            std::vector<DopantEntry> &entries = self.Get();
            const std::optional<std::size_t> at = Find(entries, value);
            if (!at)
                throw py::value_error("DopantList.remove(x): x not in list");
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*at));
        },
        "dopant"_a);
    cls.def(
        "index",
        [](const DopantList &self, py::handle value, Py_ssize_t start, Py_ssize_t stop) {
            const std::vector<DopantEntry> &entries = self.Get();
            const auto size = static_cast<Py_ssize_t>(entries.size());
            const auto bound = [size](Py_ssize_t at) {
                return std::clamp(at < 0 ? at + size : at, Py_ssize_t{0}, size);
            };
            for (Py_ssize_t i = bound(start); i < bound(stop); ++i)
                if (Value(entries[static_cast<std::size_t>(i)]).equal(value))
                    return i;
            throw py::value_error(std::string(py::repr(value)) + " is not in list");
        },
        "dopant"_a, "start"_a = 0, "stop"_a = PY_SSIZE_T_MAX);
    cls.def(
        "count",
        [](const DopantList &self, py::handle value) {
            std::size_t count = 0;
            for (const DopantEntry &entry : self.Get())
                count += Value(entry).equal(value);
            return count;
        },
        "dopant"_a);
    cls.def("__contains__", [](const DopantList &self, py::handle value) {
        return Find(self.Get(), value).has_value();
    });
    cls.def("clear", [](const DopantList &self) { self.Get().clear(); });
    cls.def("reverse", [](const DopantList &self) {
        std::vector<DopantEntry> &entries = self.Get();
        std::reverse(entries.begin(), entries.end());
    });
    cls.def("copy", [](const DopantList &self) { return Values(self.Get()); });
    cls.def("__iter__", [](const DopantList &self) { return py::iter(Values(self.Get())); });
    cls.def("__eq__", [](const DopantList &self, py::handle other) -> py::object {
        if (py::isinstance<DopantList>(other))
            return py::bool_(
                Values(self.Get()).equal(Values(other.cast<const DopantList &>().Get())));
        if (py::isinstance<py::list>(other))
            return py::bool_(Values(self.Get()).equal(other));
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    });
    cls.attr("__hash__") = py::none(); // it changes
    cls.def(
        "__add__",
        [](const DopantList &self, const py::list &other) { return Values(self.Get()) + other; },
        py::is_operator());
    cls.def(
        "__radd__",
        [](const DopantList &self, const py::list &other) { return other + Values(self.Get()); },
        py::is_operator());
    cls.def("__repr__", [](const DopantList &self) { return py::repr(ReprDopants(self.Get())); });
    // A list apart from any Inputs, as copy.copy and pickle make it.
    cls.def("__reduce__", [](const DopantList &self) {
        return py::make_tuple(py::module_::import("builtins").attr("list"),
                              py::make_tuple(Values(self.Get())));
    });
    cls.attr("__module__") = "veltrane";
    py::module_::import("collections.abc").attr("MutableSequence").attr("register")(cls);
}

} // namespace veltrane::python
