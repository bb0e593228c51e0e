<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CaptureLoader</name>
    <message>
        <source> 格式不正确(0)</source>
        <translation> has an incorrect format (0)</translation>
    </message>
    <message>
        <source> 格式不正确(1)</source>
        <translation> has an incorrect format (1)</translation>
    </message>
    <message>
        <source> 格式不正确(2)</source>
        <translation> has an incorrect format (2)</translation>
    </message>
    <message>
        <source> 格式不正确(3) 第%1行过长</source>
        <translation> has an incorrect format (3): line %1 is too long</translation>
    </message>
    <message>
        <source> 是空文件</source>
        <translation> is an empty file</translation>
    </message>
</context>
<context>
    <name>EventList</name>
    <message>
        <source>帧</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>TouchResult</source>
        <translation>TouchResult</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>帧 Frame: the frame after which TouchResult changed, numbered as the log</source>
        <translation>Frame: the frame after which TouchResult changed, numbered as the log</translation>
    </message>
    <message>
        <source>时间 Time: the frame&apos;s time stamp (the date too when the events span more than one day)</source>
        <translation>Time: the frame&apos;s time stamp (the date too when the events span more than one day)</translation>
    </message>
    <message>
        <source>TouchResult: the keys the module reports pressed after the change, one bit a key</source>
        <translation>TouchResult: the keys the module reports pressed after the change, one bit a key</translation>
    </message>
    <message>
        <source>校验 Check: on a tinted row, what palvitra-cli verify finds wrong at that frame (whole-capture figures, after Stop or a load)</source>
        <translation>Check: on a tinted row, what palvitra-cli verify finds wrong at that frame (whole-capture figures, after Stop or a load)</translation>
    </message>
    <message>
        <source>事件 Events: one row per change of TouchResult, and once the whole capture&apos;s figures exist its failing events, tinted; click a row to go to its frame and select its log line</source>
        <translation>Events: one row per change of TouchResult, and once the whole capture&apos;s figures exist its failing events, tinted; click a row to go to its frame and select its log line</translation>
    </message>
</context>
<context>
    <name>FiguresTable</name>
    <message>
        <source>键</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>键 Key: the key (its tightest decision channel)</source>
        <translation>Key: the key (its tightest decision channel)</translation>
    </message>
    <message>
        <source>基线</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>基线 Baseline: median of the quiet frames</source>
        <translation>Baseline: median of the quiet frames</translation>
    </message>
    <message>
        <source>sd</source>
        <translation>sd</translation>
    </message>
    <message>
        <source>噪声 sd Noise sd: standard deviation of the quiet frames</source>
        <translation>Noise sd: standard deviation of the quiet frames</translation>
    </message>
    <message>
        <source>p-p</source>
        <translation>p-p</translation>
    </message>
    <message>
        <source>噪声 p-p Noise peak-to-peak of the quiet frames</source>
        <translation>Noise peak-to-peak of the quiet frames</translation>
    </message>
    <message>
        <source>信号</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>信号 Signal: baseline minus the median of the touch frames</source>
        <translation>Signal: baseline minus the median of the touch frames</translation>
    </message>
    <message>
        <source>SNR</source>
        <translation>SNR</translation>
    </message>
    <message>
        <source>SNR: signal / noise peak-to-peak; below 5 marked red</source>
        <translation>SNR: signal / noise peak-to-peak; below 5 marked red</translation>
    </message>
    <message>
        <source>静裕</source>
        <translation>Q.m.</translation>
    </message>
    <message>
        <source>静默裕量 Quiet margin: lowest quiet value minus the trigger level (counts)</source>
        <translation>Quiet margin: lowest quiet value minus the trigger level (counts)</translation>
    </message>
    <message>
        <source>触裕</source>
        <translation>T.m.</translation>
    </message>
    <message>
        <source>触摸裕量 Touch margin: trigger level minus the highest touch value (counts)</source>
        <translation>Touch margin: trigger level minus the highest touch value (counts)</translation>
    </message>
    <message>
        <source>建议</source>
        <translation>Sugg.</translation>
    </message>
    <message>
        <source>建议差值 Suggested difference: checked by replay, or why there is none</source>
        <translation>Suggested difference: checked by replay, or why there is none</translation>
    </message>
    <message>
        <source>建议*</source>
        <translation>Sugg.*</translation>
    </message>
    <message>
        <source>建议差值 Suggested difference: given after Stop or a load</source>
        <translation>Suggested difference: given after Stop or a load</translation>
    </message>
    <message>
        <source>SNR 低于 5 或信号低于 50 计数</source>
        <translation>SNR below 5 or signal below 50 counts</translation>
    </message>
    <message>
        <source>数据 Figures: noise, signal and margins per key, of the last 10 s while capturing, of the whole capture after Stop or a load</source>
        <translation>Figures: noise, signal and margins per key, of the last 10 s while capturing, of the whole capture after Stop or a load</translation>
    </message>
</context>
<context>
    <name>FiguresVerdict</name>
    <message>
        <source>按键 %1：%2，%3</source>
        <translation>Key %1: %2, %3</translation>
    </message>
    <message>
        <source>    安全差值 %1</source>
        <translation>    safe differences %1</translation>
    </message>
    <message>
        <source>配置：</source>
        <translation>Configuration: </translation>
    </message>
    <message>
        <source>与 palvitra-cli verify 相同的判定：每个按键 PASS 或 FAIL 及其原因、漂移和裕量可维持的时间、安全差值范围和失败事件；帧率及其来源</source>
        <translation>The same verdict as palvitra-cli verify: PASS or FAIL per key with its reasons, how long drift and margins last, the safe difference range and the failing events; the frame rate and where it comes from</translation>
    </message>
    <message>
        <source>帧率：</source>
        <translation>Frame rate: </translation>
    </message>
    <message>
        <source>the 帧率 field</source>
        <translation>the Frame rate field</translation>
    </message>
</context>
<context>
    <name>KeyView</name>
    <message>
        <source>参考 (</source>
        <translation>reference (</translation>
    </message>
    <message>
        <source>触发 = 参考 - %1</source>
        <translation>trigger = reference - %1</translation>
    </message>
    <message>
        <source>参考</source>
        <translation>reference</translation>
    </message>
    <message>
        <source>触发 -%1</source>
        <translation>trigger -%1</translation>
    </message>
</context>
<context>
    <name>LanguageSwitch</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>语言 Language: the window&apos;s texts in 中文 or English, now; nothing is stored (PALVITRA_LANGUAGE=en starts the window in English)</source>
        <translation>Language: the window&apos;s texts in 中文 (Chinese) or English, now; nothing is stored (PALVITRA_LANGUAGE=en starts the window in English)</translation>
    </message>
</context>
<context>
    <name>LoadingWidget</name>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>取消 Cancel (Esc): stop the load; the lines read so far stay</source>
        <translation>Cancel (Esc): stop the load; the lines read so far stay</translation>
    </message>
</context>
<context>
    <name>LogPane</name>
    <message>
        <source>整个日志 Whole log: drag to any line; the pane lays out the lines around it</source>
        <translation>Whole log: drag to any line; the pane lays out the lines around it</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Palvitra</source>
        <translation>Palvitra</translation>
    </message>
    <message>
        <source>校验数据 Checksum: drop frames whose checksum does not match</source>
        <translation>Checksum: drop frames whose checksum does not match</translation>
    </message>
    <message>
        <source>校验数据</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>时间 Elapsed: time since Start</source>
        <translation>Elapsed: time since Start</translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation>00:00:00</translation>
    </message>
    <message>
        <source>波特率 Baud rate of the port</source>
        <translation>Baud rate of the port</translation>
    </message>
    <message>
        <source>开始 Start: open the port and capture</source>
        <translation>Start: open the port and capture</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止 Stop: close the port and show the whole capture</source>
        <translation>Stop: close the port and show the whole capture</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>保存 Save: write the captured lines to a capture file</source>
        <translation>Save: write the captured lines to a capture file</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>适应窗口 Fit: every frame across, every value top to bottom</source>
        <translation>Fit: every frame across, every value top to bottom</translation>
    </message>
    <message>
        <source>适应窗口</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>读取数据 Load: read a capture file in place of what is shown</source>
        <translation>Load: read a capture file in place of what is shown</translation>
    </message>
    <message>
        <source>读取数据</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>读取数据(叠加) Load overlay: add a capture file&apos;s channels beside what is shown</source>
        <translation>Load overlay: add a capture file&apos;s channels beside what is shown</translation>
    </message>
    <message>
        <source>读取数据(叠加)</source>
        <translation>Load overlay</translation>
    </message>
    <message>
        <source>清除 Reset: clear the capture, the plot and the log</source>
        <translation>Reset: clear the capture, the plot and the log</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>测量模式 Measure: drag on the plot to measure frames and counts</source>
        <translation>Measure: drag on the plot to measure frames and counts</translation>
    </message>
    <message>
        <source>测量模式</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>时间戳 Time stamps: stamp each received line with the time it came</source>
        <translation>Time stamps: stamp each received line with the time it came</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>Time stamps</translation>
    </message>
    <message>
        <source>全选 Select all: show or hide every channel</source>
        <translation>Select all: show or hide every channel</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>最多只能显示%1个通道</source>
        <translation>At most %1 channels can be shown</translation>
    </message>
</context>
<context>
    <name>TuningPanel</name>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>可靠模式</source>
        <translation>Reliability</translation>
    </message>
    <message>
        <source>灵敏模式</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>模式 Mode: 可靠模式 reads 1M/3M/7M/11M, four values a key; 灵敏模式 one value a key at the scan frequency (TSC_RELIABILITY_MODE_EN)</source>
        <translation>Mode: Reliability reads 1M/3M/7M/11M, four values a key; Sensitivity one value a key at the scan frequency (TSC_RELIABILITY_MODE_EN)</translation>
    </message>
    <message>
        <source>按键数</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>按键数 Keys: how many keys the module processes (TSC_NUM)</source>
        <translation>Keys: how many keys the module processes (TSC_NUM)</translation>
    </message>
    <message>
        <source>参考 %1</source>
        <translation>Reference %1</translation>
    </message>
    <message>
        <source>参考 %1 Reference %1: the untouched level at %1 (TSC_THS_%1)</source>
        <translation>Reference %1: the untouched level at %1 (TSC_THS_%1)</translation>
    </message>
    <message>
        <source>消抖</source>
        <translation>Debounce</translation>
    </message>
    <message>
        <source>消抖 Debounce: frames a key must trigger in a row before it is reported pressed (TSC_REMOVE_JITTER_TIMS)</source>
        <translation>Debounce: frames a key must trigger in a row before it is reported pressed (TSC_REMOVE_JITTER_TIMS)</translation>
    </message>
    <message>
        <source>扫描频率</source>
        <translation>Scan frequency</translation>
    </message>
    <message>
        <source>扫描频率 Scan frequency: the one frequency 灵敏模式 scans (TSC_TKFS_SET)</source>
        <translation>Scan frequency: the one frequency Sensitivity mode scans (TSC_TKFS_SET)</translation>
    </message>
    <message>
        <source>K%1 差值</source>
        <translation>K%1 difference</translation>
    </message>
    <message>
        <source>K%1 差值 K%1 difference: the key triggers when a value falls below the reference minus this (TOUCH%1_DIF)</source>
        <translation>K%1 difference: the key triggers when a value falls below the reference minus this (TOUCH%1_DIF)</translation>
    </message>
    <message>
        <source>应用建议</source>
        <translation>Apply suggestions</translation>
    </message>
    <message>
        <source>应用建议 Apply suggestions: put the replay-checked suggested differences into the keys (given after Stop or a load)</source>
        <translation>Apply suggestions: put the replay-checked suggested differences into the keys (given after Stop or a load)</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <source>恢复默认 Restore defaults: every parameter back to the module&apos;s own default</source>
        <translation>Restore defaults: every parameter back to the module&apos;s own default</translation>
    </message>
    <message>
        <source>读取配置</source>
        <translation>Load configuration</translation>
    </message>
    <message>
        <source>读取配置 Load configuration: read the parameters from a header 保存配置 wrote or from the module&apos;s configuration header</source>
        <translation>Load configuration: read the parameters from a header Save configuration wrote or from the module&apos;s configuration header</translation>
    </message>
    <message>
        <source>C header (*.h);;All files (*)</source>
        <translation>C header (*.h);;All files (*)</translation>
    </message>
    <message>
        <source>（不是模块默认值，默认 %1）</source>
        <translation> (not the module default, which is %1)</translation>
    </message>
    <message>
        <source>已读取配置 %1</source>
        <translation>Configuration read from %1</translation>
    </message>
    <message>
        <source>无法读取配置 %1：%2</source>
        <translation>Cannot read the configuration %1: %2</translation>
    </message>
    <message>
        <source>设置中的 %1=%2 无效，已改为模块默认值 %3</source>
        <translation>The stored %1=%2 is not valid; the module default %3 is used</translation>
    </message>
    <message>
        <source>读取限值</source>
        <translation>Load limits</translation>
    </message>
    <message>
        <source>读取限值 Load limits: a limits file palvitra-cli limits wrote from golden boards; the 数据 tab then shows each key&apos;s limits, measured values and PASS or FAIL</source>
        <translation>Load limits: a limits file palvitra-cli limits wrote from golden boards; the Figures tab then shows each key&apos;s limits, measured values and PASS or FAIL</translation>
    </message>
    <message>
        <source>Limits (*.toml);;All files (*)</source>
        <translation>Limits (*.toml);;All files (*)</translation>
    </message>
</context>
<context>
    <name>TuningWiring</name>
    <message>
        <source>按键视图</source>
        <translation>Key view</translation>
    </message>
    <message>
        <source>按键视图 Key view: each key&apos;s values minus their reference on one axis, with the reference and trigger levels and the frames the module reports; opens the tuning panel</source>
        <translation>Key view: each key&apos;s values minus their reference on one axis, with the reference and trigger levels and the frames the module reports; opens the tuning panel</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>参数 Parameters: the module&apos;s; a change replays the whole capture with them</source>
        <translation>Parameters: the module&apos;s; a change replays the whole capture with them</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Figures</translation>
    </message>
    <message>
        <source>数据 Figures: baseline, noise, signal, SNR and margins per key, of the last 10 s while capturing, of the whole capture after Stop or a load</source>
        <translation>Figures: baseline, noise, signal, SNR and margins per key, of the last 10 s while capturing, of the whole capture after Stop or a load</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>事件 Events: a row per change of TouchResult; click one to go to its frame</source>
        <translation>Events: a row per change of TouchResult; click one to go to its frame</translation>
    </message>
    <message>
        <source>复制配置</source>
        <translation>Copy configuration</translation>
    </message>
    <message>
        <source>复制配置 Copy configuration: the module&apos;s #define lines for these parameters to the clipboard</source>
        <translation>Copy configuration: the module&apos;s #define lines for these parameters to the clipboard</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save configuration</translation>
    </message>
    <message>
        <source>保存配置 Save configuration: the module&apos;s #define lines for these parameters as a header file</source>
        <translation>Save configuration: the module&apos;s #define lines for these parameters as a header file</translation>
    </message>
    <message>
        <source>保存事件</source>
        <translation>Save events</translation>
    </message>
    <message>
        <source>保存事件 Save events: the event list as CSV (frame,time,touch_result)</source>
        <translation>Save events: the event list as CSV (frame,time,touch_result)</translation>
    </message>
    <message>
        <source>保存报告图</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>保存报告图 Save report: the whole capture&apos;s tuning report as PNG or PDF, as palvitra-cli report draws it (after Stop or a load)</source>
        <translation>Save report: the whole capture&apos;s tuning report as PNG or PDF, as palvitra-cli report draws it (after Stop or a load)</translation>
    </message>
    <message>
        <source>报告图需要整段数据的结果：请先停止采集，等回放和统计完成</source>
        <translation>The report needs the whole capture&apos;s results: stop the capture first and wait for the replay and the figures</translation>
    </message>
    <message>
        <source>帧的数值个数不一致 (%1, 之前为 %2)：不做判定</source>
        <translation>Frames with different value counts (%1, before %2): no decision</translation>
    </message>
    <message>
        <source>频谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>频谱 Spectrum: each key&apos;s noise spectrum with its peaks and the mains hum they are, of the last 10 s while capturing, of the whole capture after Stop or a load</source>
        <translation>Spectrum: each key&apos;s noise spectrum with its peaks and the mains hum they are, of the last 10 s while capturing, of the whole capture after Stop or a load</translation>
    </message>
    <message>
        <source>保存触摸</source>
        <translation>Save touches</translation>
    </message>
    <message>
        <source>保存触摸 Save touches: the touches marked (hold a key&apos;s digit 1-8, or the mouse on its lamp, while capturing) as NAME.touches.csv beside the saved capture NAME.txt</source>
        <translation>Save touches: the touches marked (hold a key&apos;s digit 1-8, or the mouse on its lamp, while capturing) as NAME.touches.csv beside the saved capture NAME.txt</translation>
    </message>
    <message>
        <source>载入触摸</source>
        <translation>Load touches</translation>
    </message>
    <message>
        <source>载入触摸 Load touches: a touch list (key,start,end) for the capture shown; the figures rest on it</source>
        <translation>Load touches: a touch list (key,start,end) for the capture shown; the figures rest on it</translation>
    </message>
    <message>
        <source>清除触摸</source>
        <translation>Clear touches</translation>
    </message>
    <message>
        <source>清除触摸 Clear touches: forget the touch list; the touches the values show count</source>
        <translation>Clear touches: forget the touch list; the touches the values show count</translation>
    </message>
    <message>
        <source>触摸列表：%1 个触摸，%2 个按键未触摸</source>
        <translation>Touch list: %1 touches, %2 keys untouched</translation>
    </message>
    <message>
        <source>触摸列表：%1 个触摸，来自 %2</source>
        <translation>Touch list: %1 touches, from %2</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>触摸列表 %1 未采用：%2</source>
        <translation>Touch list %1 not used: %2</translation>
    </message>
    <message>
        <source>触摸列表已保存：%1</source>
        <translation>Touch list saved: %1</translation>
    </message>
    <message>
        <source>触摸列表未保存：%1</source>
        <translation>Touch list not saved: %1</translation>
    </message>
</context>
<context>
    <name>controlwidths</name>
    <message>
        <source>a board shows here as /dev/ttyUSB0 or /dev/ttyACM0 once its USB serial adapter is plugged in. No board at hand? Start &quot;Palvitra demo&quot; from the menu (palvitra-demo) for a simulated one.</source>
        <translation>a board shows here as /dev/ttyUSB0 or /dev/ttyACM0 once its USB serial adapter is plugged in. No board at hand? Start &quot;Palvitra demo&quot; from the menu (palvitra-demo) for a simulated one.</translation>
    </message>
    <message>
        <source>串口 Port: </source>
        <translation>Port: </translation>
    </message>
</context>
<context>
    <name>loadbudget</name>
    <message>
        <source> 有 %1，载入窗口约需 %2 内存</source>
        <translation> has %1; loading it into the window needs about %2 of memory</translation>
    </message>
    <message>
        <source>。请用 palvitra-cli 分析它（如 palvitra-cli stats %1）</source>
        <translation>. Analyse it with palvitra-cli (for example palvitra-cli stats %1)</translation>
    </message>
    <message>
        <source>，可用内存只有 %1</source>
        <translation>, and only %1 is available</translation>
    </message>
    <message>
        <source>，超过窗口一次能显示的记录（约 %1 个字符）</source>
        <translation>, more log than the window shows at once (about %1 characters)</translation>
    </message>
</context>
<context>
    <name>statusline</name>
    <message>
        <source>). Check the baud rate, the checksum option (校验数据) and the wiring.</source>
        <translation>). Check the baud rate, the checksum option (Checksum) and the wiring.</translation>
    </message>
</context>
<context>
    <name>tuneview::KeyLamps</name>
    <message>
        <source>模块报告按键按下时对应的灯亮起（TouchResult 的位）</source>
        <translation>A key&apos;s lamp lights while the module reports it pressed (its TouchResult bit)</translation>
    </message>
</context>
<context>
    <name>tuneview::LimitsView</name>
    <message>
        <source>键</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>限值</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>范围</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>限值 Limits: per key each limit of the limits file, its bounds, the measured value and PASS or FAIL, as palvitra-cli verify --limits checks a board</source>
        <translation>Limits: per key each limit of the limits file, its bounds, the measured value and PASS or FAIL, as palvitra-cli verify --limits checks a board</translation>
    </message>
    <message>
        <source>不能读取限值文件 %1：%2</source>
        <translation>Cannot read the limits file %1: %2</translation>
    </message>
    <message>
        <source>不能读取限值文件：%1</source>
        <translation>Cannot read the limits file: %1</translation>
    </message>
    <message>
        <source>已读取限值文件 %1</source>
        <translation>Limits file %1 read</translation>
    </message>
    <message>
        <source>限值 %1：等待数据</source>
        <translation>Limits %1: waiting for data</translation>
    </message>
    <message>
        <source>限值 %1：%2（%3）</source>
        <translation>Limits %1: %2 (%3)</translation>
    </message>
    <message>
        <source>整段数据</source>
        <translation>whole capture</translation>
    </message>
    <message>
        <source>最近 10 秒</source>
        <translation>last 10 s</translation>
    </message>
    <message>
        <source>；参数与限值文件的配置不同</source>
        <translation>; the parameters differ from the limits file&apos;s configuration</translation>
    </message>
    <message>
        <source>回放</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>信号</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>p-p</source>
        <translation>p-p</translation>
    </message>
    <message>
        <source>SNR</source>
        <translation>SNR</translation>
    </message>
    <message>
        <source>静止</source>
        <translation>Rest</translation>
    </message>
    <message>
        <source>静裕</source>
        <translation>Q.m.</translation>
    </message>
    <message>
        <source>触裕</source>
        <translation>T.m.</translation>
    </message>
    <message>
        <source>保持</source>
        <translation>Hold</translation>
    </message>
</context>
<context>
    <name>tuneview::SpectrumView</name>
    <message>
        <source>频谱 Spectrum: each key&apos;s noise away from its own touches (decision channels, logarithmic amplitude in counts); marked peaks stand 5× above the noise, with the mains hum they are</source>
        <translation>Spectrum: each key&apos;s noise away from its own touches (decision channels, logarithmic amplitude in counts); marked peaks stand 5× above the noise, with the mains hum they are</translation>
    </message>
    <message>
        <source>频谱: no frames yet</source>
        <translation>Spectrum: no frames yet</translation>
    </message>
    <message>
        <source>频谱 of the whole capture, %1 frames/s</source>
        <translation>Spectrum of the whole capture, %1 frames/s</translation>
    </message>
    <message>
        <source>频谱 of the last seconds, %1 frames/s</source>
        <translation>Spectrum of the last seconds, %1 frames/s</translation>
    </message>
</context>
<context>
    <name>tuneview::TuningPanel</name>
    <message>
        <source> 帧/秒</source>
        <translation> frames/s</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>无时间戳数据的帧率（帧/秒）。自动：用采集时测得的帧率，否则按 50 帧/秒估计；有时间戳时以时间戳为准</source>
        <translation>Frame rate of data without time stamps (frames/s). auto: the rate measured while capturing, otherwise an assumed 50 frames/s; time stamps, where present, decide</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>采集时按键视图显示最近多少秒，与扫描帧率无关，一次触摸完整可见</source>
        <translation>How many recent seconds the key view shows while capturing, whatever the scan rate, so a touch shows whole</translation>
    </message>
    <message>
        <source>帧率</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>显示时长</source>
        <translation>Time span</translation>
    </message>
    <message>
        <source>更多设置</source>
        <translation>More settings</translation>
    </message>
    <message>
        <source>更多设置 More settings: show or fold away the controls set once for a board (mode, keys, reference levels, scan frequency, 帧率, 显示时长, 恢复默认, 读取配置); the debounce, the differences and 应用建议 stay</source>
        <translation>More settings: show or fold away the controls set once for a board (mode, keys, reference levels, scan frequency, frame rate, time span, restore defaults, load configuration); the debounce, the differences and apply suggestions stay</translation>
    </message>
</context>
<context>
    <name>tuningexport</name>
    <message>
        <source>已保存 </source>
        <translation>Saved </translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save configuration</translation>
    </message>
    <message>
        <source>保存事件</source>
        <translation>Save events</translation>
    </message>
    <message>
        <source>保存报告图</source>
        <translation>Save report</translation>
    </message>
</context>
</TS>
