# SPDX-License-Identifier: GPL-3.0-or-later
# QCustomPlot built from its release sources, for systems without a packaged
# QCustomPlot (Windows): point QCustomPlot_DIR at this directory and
# QCUSTOMPLOT_SOURCE_DIR at the unpacked release, the directory that holds
# qcustomplot.h and qcustomplot.cpp. Provides QCustomPlot::QCustomPlot as a
# static library.
if(TARGET QCustomPlot::QCustomPlot)
  set(QCustomPlot_FOUND TRUE)
  return()
endif()

set(QCUSTOMPLOT_SOURCE_DIR "" CACHE PATH
  "Directory of the QCustomPlot release sources (qcustomplot.h, qcustomplot.cpp)")
if(NOT EXISTS "${QCUSTOMPLOT_SOURCE_DIR}/qcustomplot.cpp" OR NOT EXISTS "${QCUSTOMPLOT_SOURCE_DIR}/qcustomplot.h")
  set(QCustomPlot_FOUND FALSE)
  set(QCustomPlot_NOT_FOUND_MESSAGE
    "QCUSTOMPLOT_SOURCE_DIR (\"${QCUSTOMPLOT_SOURCE_DIR}\") must name the directory that holds qcustomplot.h and qcustomplot.cpp")
  return()
endif()

find_package(Qt5 5.12 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
add_library(qcustomplot_from_source STATIC
  "${QCUSTOMPLOT_SOURCE_DIR}/qcustomplot.cpp"
  "${QCUSTOMPLOT_SOURCE_DIR}/qcustomplot.h")
set_target_properties(qcustomplot_from_source PROPERTIES AUTOMOC ON)
target_include_directories(qcustomplot_from_source PUBLIC "${QCUSTOMPLOT_SOURCE_DIR}")
target_link_libraries(qcustomplot_from_source PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets Qt5::PrintSupport)
add_library(QCustomPlot::QCustomPlot ALIAS qcustomplot_from_source)
set(QCustomPlot_FOUND TRUE)
