// SPDX-License-Identifier: GPL-3.0-or-later
#include "historycurve.h"

// Built once here for the window's lists.
template class HistoryCurveOf<ListSeries>;
