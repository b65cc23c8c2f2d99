#include "carvalues.h"

CarValuesColumn::CarValuesColumn(std::vector<CarValues> cars, size_t rows)
    : m_index(rows, 0)
    , m_values(std::move(cars))
{
    for (size_t r = 0; r < m_values.size() && r < rows; ++r) {
        if (!m_values[r].onlyTexts()) {
            m_index[r] = quint32(r + 1);
        }
    }
}

void CarValuesColumn::set(size_t row, const CarValues &car)
{
    quint32 &index = m_index[row];
    if (index == 0) {
        m_values.push_back(car);
        index = quint32(m_values.size());
    } else {
        m_values[index - 1] = car;
    }
}

void CarValuesColumn::erase(size_t first, size_t last)
{
    // The values of the rows that go stay unreferenced until the protocol is replaced: a row
    // is removed by the user now and then, never a million of them one by one.
    m_index.erase(m_index.begin() + qsizetype(first), m_index.begin() + qsizetype(last));
}

void CarValuesColumn::append(const CarValuesColumn &other)
{
    const size_t rows = m_index.size();
    m_index.resize(rows + other.size(), 0);
    for (size_t r = 0; r < other.size(); ++r) {
        if (other.m_index[r] != 0) {
            set(rows + r, other[r]);
        }
    }
}
