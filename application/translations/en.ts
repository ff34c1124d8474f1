<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en_GB" sourcelanguage="zh_CN">
  <context>
    <name>AddFileForm</name>
    <message>
      <source>打印队列</source>
      <translation>Print queue</translation>
    </message>
    <message>
      <source>以下文件未能加入打印队列：%1</source>
      <translation>These files could not be added to the print queue: %1</translation>
    </message>
    <message>
      <source>打印参数超出本机范围：%1</source>
      <translation>Print parameters beyond this printer&apos;s range: %1</translation>
    </message>
    <message>
      <source>文件名过长（最多 %1 字节）：%2</source>
      <translation>File name too long (at most %1 bytes): %2</translation>
    </message>
    <message>
      <source>磁盘已满，以下文件未能加入打印队列：%1</source>
      <translation>Disk full. These files could not be added to the print queue: %1</translation>
    </message>
  </context>
  <context>
    <name>BackgroundService</name>
    <message>
      <source>所有电路升级完成,请断电重启</source>
      <translation>All boards updated; switch the printer off and on again</translation>
    </message>
    <message>
      <source>不是普通文件</source>
      <translation>not a regular file</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>file is empty</translation>
    </message>
    <message>
      <source>文件大于4 MiB</source>
      <translation>file larger than 4 MiB</translation>
    </message>
    <message>
      <source>文件读取错误</source>
      <translation>file read error</translation>
    </message>
    <message>
      <source>%1#电路板固件文件%2被拒绝(%3)，已改名为%4</source>
      <translation>Board %1# firmware file %2 refused (%3), renamed to %4</translation>
    </message>
    <message>
      <source>准备升级，请稍后</source>
      <translation>Preparing the update, please wait</translation>
    </message>
    <message>
      <source>模式切换错误，升级失败(%1!=%2)</source>
      <translation>Mode switch error, update failed (%1!=%2)</translation>
    </message>
    <message>
      <source>升级模式切换错误，升级失败,请断电重启(%1 != %2)</source>
      <translation>Update mode switch error, update failed; switch the printer off and on again (%1 != %2)</translation>
    </message>
    <message>
      <source>数据发送错误，升级失败重启后将重新升级</source>
      <translation>Data send error, update failed; it runs again after a restart</translation>
    </message>
    <message>
      <source>%1#电路板升级中</source>
      <translation>Board %1# updating </translation>
    </message>
    <message>
      <source>设置喷头参数异常，请重启</source>
      <translation>Setting the head parameters failed, please restart</translation>
    </message>
    <message>
      <source>检测到喷头异常(%1)，请尝试断电重启(检查 喷头控制板连接)</source>
      <translation>Head fault detected (%1): switch the printer off and on again (check the head board connections)</translation>
    </message>
    <message>
      <source>：%1#喷头%2加注%3次后液位未上升(%4)，已停止加注</source>
      <translation>: head %1 %2 filled %3 times without its level rising (%4), filling stopped</translation>
    </message>
    <message>
      <source>。请检查该喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>. Check the head, then open and close the ink-box door to resume filling</translation>
    </message>
    <message>
      <source>%1#喷头%2 %3/%4</source>
      <translation>head %1 %2 %3/%4</translation>
    </message>
    <message>
      <source>结构墨</source>
      <translation>model wax</translation>
    </message>
    <message>
      <source>支撑墨</source>
      <translation>support wax</translation>
    </message>
    <message>
      <source>喷头电压未设置：文件 %1 无法使用（%2）</source>
      <translation>Head voltages not set: the file %1 cannot be used (%2)</translation>
    </message>
    <message>
      <source>喷头波形电压设置失败（%1 V / %2 V / %3 V），请重启</source>
      <translation>Setting the heads' waveform voltages failed (%1 V / %2 V / %3 V); restart the printer</translation>
    </message>
    <message>
      <source>机器总线适配器(USB-CAN)无应答：请检查适配器是否插好、机器是否通电</source>
      <translation>The machine bus adapter (USB-CAN) does not answer: check that it is plugged in and that the machine is switched on</translation>
    </message>
    <message>
      <source>这些节点无应答：请检查机器总线的连线和节点的电源</source>
      <translation>These nodes do not answer: check the machine bus cabling and the nodes&apos; power</translation>
    </message>
  </context>
  <context>
    <name>DebugForm</name>
    <message>
      <source>诊断</source>
      <translation>Diagnostics</translation>
    </message>
    <message>
      <source>循环挤蜡</source>
      <translation>Purge cycle</translation>
    </message>
    <message>
      <source>拉墨站测试</source>
      <translation>Ink station test</translation>
    </message>
    <message>
      <source>打点</source>
      <translation>Dot test</translation>
    </message>
    <message>
      <source>机器处于非空闲状态(打印/暂停)，无法进行此流程</source>
      <translation>The printer is not idle (printing/paused); this procedure cannot run now</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，无法进行此流程</source>
      <translation>The machine is in use by %1; this procedure cannot run now</translation>
    </message>
    <message>
      <source>请确认喷头下方没有异物，否则将损坏喷头，Z轴即将上下运动？</source>
      <translation>Make sure nothing is under the heads, or they will be damaged. The Z axis will now move up and down. Continue?</translation>
    </message>
    <message>
      <source>Z 轴运动中，请注意观察</source>
      <translation>Z axis moving, please watch it</translation>
    </message>
    <message>
      <source>喷头下方是否放置容器，即将开始挤蜡？</source>
      <translation>Is a container under the heads? Purging wax starts now. Continue?</translation>
    </message>
    <message>
      <source>是否取消挤蜡？</source>
      <translation>Cancel the wax purge?</translation>
    </message>
    <message>
      <source>请稍后，挤蜡即将完成</source>
      <translation>Please wait, the wax purge is finishing</translation>
    </message>
    <message>
      <source>挤蜡完成</source>
      <translation>Wax purge done</translation>
    </message>
    <message>
      <source>墨站是否正确放置，运动范围内是否清洁</source>
      <translation>Is the ink station in place and its travel clear?</translation>
    </message>
    <message>
      <source>请稍后，准备中...</source>
      <translation>Please wait, preparing...</translation>
    </message>
    <message>
      <source>X轴错误(%1)</source>
      <translation>X axis error (%1)</translation>
    </message>
    <message>
      <source>关闭弹窗后完成测试</source>
      <translation>Close this message to finish the test</translation>
    </message>
    <message>
      <source>请稍后，测试即将完成</source>
      <translation>Please wait, the test is finishing</translation>
    </message>
    <message>
      <source>测试完成(%1)</source>
      <translation>Test done (%1)</translation>
    </message>
    <message>
      <source>测试时注意人工观察是否异常，Z轴即将回零进行0~145000往复运动？</source>
      <translation>Watch the machine during the test. The Z axis will home and then move back and forth between 0 and 145000. Continue?</translation>
    </message>
    <message>
      <source>是否运动测试？</source>
      <translation>Run the motion test?</translation>
    </message>
    <message>
      <source>请稍后，运动测试即将完成</source>
      <translation>Please wait, the motion test is finishing</translation>
    </message>
    <message>
      <source>测试完成，请拷贝日志查看测试次数</source>
      <translation>Test done; save the logs to see the number of runs</translation>
    </message>
  </context>
  <context>
    <name>EmailForm</name>
    <message>
      <source>电子邮箱通知</source>
      <translation>Mail notifications</translation>
    </message>
    <message>
      <source>蜡材容量</source>
      <translation>Wax level</translation>
    </message>
    <message>
      <source>设备维护</source>
      <translation>Maintenance</translation>
    </message>
    <message>
      <source>打印开始/停止</source>
      <translation>Print start/stop</translation>
    </message>
    <message>
      <source>设备异常</source>
      <translation>Machine fault</translation>
    </message>
    <message>
      <source>重置</source>
      <translation>Reset</translation>
    </message>
    <message>
      <source>应用</source>
      <translation>Apply</translation>
    </message>
    <message>
      <source>保存失败</source>
      <translation>Saving failed</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>Saved</translation>
    </message>
    <message>
      <source>Host</source>
      <translation>Host</translation>
    </message>
    <message>
      <source>From</source>
      <translation>From</translation>
    </message>
    <message>
      <source>Password</source>
      <translation>Password</translation>
    </message>
    <message>
      <source>测试邮件已发出，请在收件邮箱中查收</source>
      <translation>Test mail sent: look for it in the mailbox</translation>
    </message>
    <message>
      <source>测试邮件未能发出：请检查邮件服务器、发件人、密码和SSL设置后再试</source>
      <translation>The test mail was not sent: check the mail server, sender, password and SSL setting, then try again</translation>
    </message>
  </context>
  <context>
    <name>EventHandler</name>
    <message>
      <source>文件无法写入：%1</source>
      <translation>Cannot write the file: %1</translation>
    </message>
    <message>
      <source>磁盘已满，无法写入：%1</source>
      <translation>The disk is full, cannot write: %1</translation>
    </message>
    <message>
      <source>success</source>
      <translation>success</translation>
    </message>
    <message>
      <source>喷头%1液位异常，请断电重启</source>
      <translation>Head %1 wax level fault: switch off and restart</translation>
    </message>
    <message>
      <source>CAN 异常-%1 </source>
      <translation>Machine bus (CAN) fault, nodes not answering: %1 </translation>
    </message>
    <message>
      <source>更新第%1个墨瓶</source>
      <translation>Reading the card of bottle %1</translation>
    </message>
    <message>
      <source>墨瓶%1放错位置</source>
      <translation>Bottle %1 is in the wrong place</translation>
    </message>
    <message>
      <source>卡片读取失败%1</source>
      <translation>Card read failed %1</translation>
    </message>
    <message>
      <source>卡片写入失败%1</source>
      <translation>Card write failed %1</translation>
    </message>
    <message>
      <source>整平棍异常 当前转速%1</source>
      <translation>Leveling roller fault, speed now %1</translation>
    </message>
    <message>
      <source>请关闭墨箱门，否则无法供墨</source>
      <translation>Close the ink-box door, or no wax can be fed</translation>
    </message>
    <message>
      <source>墨栈光电状态异常</source>
      <translation>Ink stack sensor fault</translation>
    </message>
    <message>
      <source>气压恢复中(%1,%2,%3)</source>
      <translation>Air pressure recovering (%1,%2,%3)</translation>
    </message>
    <message>
      <source>此模型(%1)不适用于当前机器(%2),是否继续打印</source>
      <translation>This model (%1) is not made for this printer (%2). Print it anyway?</translation>
    </message>
    <message>
      <source>请稍后，加热中(保温-&gt;打印)</source>
      <translation>Please wait, heating (standby -&gt; print)</translation>
    </message>
    <message>
      <source>整平棍转速异常</source>
      <translation>Leveling roller speed fault</translation>
    </message>
    <message>
      <source>停止打印</source>
      <translation>Print stopped</translation>
    </message>
    <message>
      <source>打印超时</source>
      <translation>Print timed out</translation>
    </message>
    <message>
      <source>COM%1串口打开失败，请重启</source>
      <translation>Serial port COM%1 failed to open, please restart</translation>
    </message>
    <message>
      <source>配置文件丢失</source>
      <translation>Configuration file missing</translation>
    </message>
    <message>
      <source>打印完成</source>
      <translation>Print completed</translation>
    </message>
    <message>
      <source>打印失败</source>
      <translation>Print failed</translation>
    </message>
    <message>
      <source>结构墨瓶空</source>
      <translation>Model wax bottle empty</translation>
    </message>
    <message>
      <source>支撑墨瓶空</source>
      <translation>Support wax bottle empty</translation>
    </message>
    <message>
      <source>未检测到升级文件</source>
      <translation>No update file found</translation>
    </message>
    <message>
      <source>切片程序已结束(%1)，第%2层没有切片数据</source>
      <translation>The slicer has ended (%1): layer %2 has no slice data</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，无法打印</source>
      <translation>The slice data of layer %1 is damaged and cannot be printed</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，已用第%2层代替</source>
      <translation>The slice data of layer %1 is damaged: layer %2 was printed in its place</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，正在重试</source>
      <translation>The print record cannot be written to the database; trying again</translation>
    </message>
    <message>
      <source>打印任务标记无法写入，断电后本次打印无法记录</source>
      <translation>The print job mark cannot be written: after a power loss this print could not be recorded</translation>
    </message>
    <message>
      <source>X 轴停止运动超时</source>
      <translation>X axis did not stop in time</translation>
    </message>
    <message>
      <source>Y 轴停止运动超时</source>
      <translation>Y axis did not stop in time</translation>
    </message>
    <message>
      <source>Z 轴停止运动超时</source>
      <translation>Z axis did not stop in time</translation>
    </message>
    <message>
      <source>支撑墨管温度1</source>
      <translation>Support wax line temperature 1</translation>
    </message>
    <message>
      <source>支撑墨管温度2</source>
      <translation>Support wax line temperature 2</translation>
    </message>
    <message>
      <source>支撑墨管温度3</source>
      <translation>Support wax line temperature 3</translation>
    </message>
    <message>
      <source>结构墨管温度1</source>
      <translation>Model wax line temperature 1</translation>
    </message>
    <message>
      <source>结构墨管温度2</source>
      <translation>Model wax line temperature 2</translation>
    </message>
    <message>
      <source>结构墨管温度3</source>
      <translation>Model wax line temperature 3</translation>
    </message>
    <message>
      <source>结构阀岛温度1</source>
      <translation>Model valve block temperature 1</translation>
    </message>
    <message>
      <source>结构阀岛温度2</source>
      <translation>Model valve block temperature 2</translation>
    </message>
    <message>
      <source>结构料桶温度1</source>
      <translation>Model wax tank temperature 1</translation>
    </message>
    <message>
      <source>结构料桶温度2</source>
      <translation>Model wax tank temperature 2</translation>
    </message>
    <message>
      <source>结构墨管输出控制阀温度</source>
      <translation>Model wax line outlet valve temperature</translation>
    </message>
    <message>
      <source>支撑阀岛温度1</source>
      <translation>Support valve block temperature 1</translation>
    </message>
    <message>
      <source>支撑阀岛温度2</source>
      <translation>Support valve block temperature 2</translation>
    </message>
    <message>
      <source>支撑料桶温度1</source>
      <translation>Support wax tank temperature 1</translation>
    </message>
    <message>
      <source>支撑料桶温度2</source>
      <translation>Support wax tank temperature 2</translation>
    </message>
    <message>
      <source>支撑墨管输出控制阀温度</source>
      <translation>Support wax line outlet valve temperature</translation>
    </message>
    <message>
      <source>喷头黄铜温度1</source>
      <translation>Head brass temperature 1</translation>
    </message>
    <message>
      <source>喷头黄铜温度2</source>
      <translation>Head brass temperature 2</translation>
    </message>
    <message>
      <source>喷头黄铜温度3</source>
      <translation>Head brass temperature 3</translation>
    </message>
    <message>
      <source>整平辊温度</source>
      <translation>Leveling roller temperature</translation>
    </message>
    <message>
      <source>整平刮刀温度</source>
      <translation>Leveling scraper temperature</translation>
    </message>
    <message>
      <source>整平腔废墨出口温度</source>
      <translation>Leveling chamber waste outlet temperature</translation>
    </message>
    <message>
      <source>废墨管温度</source>
      <translation>Waste line temperature</translation>
    </message>
    <message>
      <source>喷头温度1</source>
      <translation>Head temperature 1</translation>
    </message>
    <message>
      <source>喷头温度2</source>
      <translation>Head temperature 2</translation>
    </message>
    <message>
      <source>喷头温度3</source>
      <translation>Head temperature 3</translation>
    </message>
    <message>
      <source>结构阀岛供墨失败</source>
      <translation>Model valve block feed failed</translation>
    </message>
    <message>
      <source>支撑阀岛供墨失败</source>
      <translation>Support valve block feed failed</translation>
    </message>
    <message>
      <source>喷头供墨异常</source>
      <translation>Head wax feed fault</translation>
    </message>
    <message>
      <source>日常维护项目已过期,请打开维护页面查询!</source>
      <translation>Routine maintenance is overdue; see the maintenance page!</translation>
    </message>
    <message>
      <source>该事件未发生</source>
      <translation>This event has not occurred</translation>
    </message>
    <message>
      <source>首次发生时间: </source>
      <translation>First occurred: </translation>
    </message>
    <message>
      <source>发生次数: %1</source>
      <translation>Occurrences: %1</translation>
    </message>
    <message>
      <source>事件: %1</source>
      <translation>Event: %1</translation>
    </message>
    <message>
      <source> (当前值%1&gt;设定值%2) </source>
      <translation> (value %1 &gt; set point %2) </translation>
    </message>
    <message>
      <source> (当前值%1&lt;设定值%2) </source>
      <translation> (value %1 &lt; set point %2) </translation>
    </message>
  </context>
  <context>
    <name>FileForm</name>
    <message>
      <source>打印队列</source>
      <translation>Print queue</translation>
    </message>
    <message>
      <source>文件拷贝中</source>
      <translation>Copying files</translation>
    </message>
    <message>
      <source>从 %1 到 %2</source>
      <translation>From %1 to %2</translation>
    </message>
    <message>
      <source>正在打印的模型不能删除：%1</source>
      <translation>The model being printed cannot be deleted: %1</translation>
    </message>
  </context>
  <context>
    <name>HomeForm</name>
    <message>
      <source>暂停中... ...</source>
      <translation>Paused... ...</translation>
    </message>
    <message>
      <source>上一个打印任务正在结束，请稍后再开始</source>
      <translation>The last print job is still ending; start again in a moment</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，请稍后再开始</source>
      <translation>The machine is in use by %1; start again once it is done</translation>
    </message>
    <message>
      <source>模型 %1 不能在本机打印：%2</source>
      <translation>Model %1 cannot be printed on this machine: %2</translation>
    </message>
    <message>
      <source>预热中... ...</source>
      <translation>Preheating... ...</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>Choose a model to print</translation>
    </message>
    <message>
      <source>剩余时间</source>
      <translation>Time left</translation>
    </message>
    <message>
      <source>开始打印时间</source>
      <translation>Started</translation>
    </message>
    <message>
      <source>预计完成时间</source>
      <translation>Expected end</translation>
    </message>
    <message>
      <source>进       度</source>
      <translation>Progress</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>Support material</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Model material</translation>
    </message>
    <message>
      <source>打印中... ...</source>
      <translation>Printing... ...</translation>
    </message>
    <message>
      <source>保温中... ...</source>
      <translation>Keeping warm... ...</translation>
    </message>
    <message>
      <source>请移动到 非系统磁盘</source>
      <translation>Move to a disk other than the system disk</translation>
    </message>
    <message>
      <source>磁盘总容量%1G，可用空间%2G，空间不足，请删除旧模型</source>
      <translation>Disk size %1G, free %2G: not enough space, please delete old models</translation>
    </message>
    <message>
      <source>平台未放好</source>
      <translation>The platform is not in place</translation>
    </message>
    <message>
      <source>平台是否为空?</source>
      <translation>Is the platform empty?</translation>
    </message>
    <message>
      <source>清空废料箱</source>
      <translation>Empty the waste box</translation>
    </message>
    <message>
      <source>切片失败</source>
      <translation>Slicing failed</translation>
    </message>
    <message>
      <source>是否中止打印</source>
      <translation>Stop printing?</translation>
    </message>
    <message>
      <source>模型 %1 的打印参数无法读取，不能打印</source>
      <translation>The print parameters of model %1 cannot be read; it cannot be printed</translation>
    </message>
    <message>
      <source>正在打印，模型 %1 不能开始</source>
      <translation>A print is running; model %1 cannot start</translation>
    </message>
    <message>
      <source>磁盘已满，模型 %1 的打印参数无法写入，不能打印</source>
      <translation>Disk full: the print parameters of model %1 cannot be written, cannot print</translation>
    </message>
  </context>
  <context>
    <name>MachineForm</name>
    <message>
      <source>打印机型号</source>
      <translation>Printer model</translation>
    </message>
    <message>
      <source>固件版本</source>
      <translation>Firmware version</translation>
    </message>
    <message>
      <source>固件更新时间</source>
      <translation>Firmware updated</translation>
    </message>
    <message>
      <source>设备序列号</source>
      <translation>Serial number</translation>
    </message>
    <message>
      <source>MAC地址</source>
      <translation>MAC address</translation>
    </message>
    <message>
      <source>Tolm版本</source>
      <translation>Tolm version</translation>
    </message>
    <message>
      <source>切片版本</source>
      <translation>Slicer version</translation>
    </message>
  </context>
  <context>
    <name>MainWindow</name>
    <message>
      <source>远程控制不可用：%1</source>
      <translation>Remote control is not available: %1</translation>
    </message>
    <message>
      <source>上次打印的记录未能保持到结束：%1
至少已打印 %2/%3 层，实际可能打印了更多
%4 - %5
已按已知层数记为中止，请清空平台后再开始打印</source>
      <translation>The last print&apos;s record could not be kept up to its end: %1
At least %2/%3 layers printed; more may have been printed
%4 - %5
Filed as aborted at the layers known: clear the platform before the next print</translation>
    </message>
    <message>
      <source>打印记录在中断前未能及时更新，实际打印的层数可能更多</source>
      <translation>The print record could not be kept up to date before the interruption; more layers may have been printed</translation>
    </message>
    <message>
      <source>正在结束打印并保存打印记录，请稍候</source>
      <translation>Ending the print and saving its record, please wait</translation>
    </message>
    <message>
      <source>正在停止后台服务，请稍候</source>
      <translation>Stopping the background service, please wait</translation>
    </message>
    <message>
      <source>产品型号：</source>
      <translation>Model: </translation>
    </message>
    <message>
      <source>请确保切片软件版本大于V1.3.2</source>
      <translation>The slicer must be newer than V1.3.2</translation>
    </message>
    <message>
      <source>更新完成请核对一下版本号，当前版本为</source>
      <translation>Update done; please check the version number. The version now is</translation>
    </message>
    <message>
      <source>上次打印意外中断：%1
已打印 %2/%3 层
%4 - %5
已记为中止，请清空平台后再开始打印</source>
      <translation>The last print was interrupted: %1
%2/%3 layers printed
%4 - %5
Recorded as aborted; clear the platform before the next print</translation>
    </message>
    <message>
      <source>上次打印已完成，但未正常结束：%1
已打印 %2/%3 层
%4 - %5
已记为完成，请清空平台后再开始打印</source>
      <translation>The last print finished but did not end normally: %1
Printed %2/%3 layers
%4 - %5
Recorded as completed. Clear the platform before the next print</translation>
    </message>
    <message>
      <source>以下文件已损坏，其内容未被使用：</source>
      <translation>These files are damaged, their contents were not used:</translation>
    </message>
    <message>
      <source>以下文件已损坏：</source>
      <translation>These files are damaged:</translation>
    </message>
    <message>
      <source>以上内容未被使用，其余内容照常使用</source>
      <translation>The parts above were not used; the rest is used as usual</translation>
    </message>
    <message>
      <source>其内容未被使用</source>
      <translation>Its contents were not used</translation>
    </message>
    <message>
      <source>已另存为 %1</source>
      <translation>kept as %1</translation>
    </message>
    <message>
      <source>无法另存，原文件保留不动</source>
      <translation>could not be kept aside, the file was left as it is</translation>
    </message>
  </context>
  <context>
    <name>MaintainForm</name>
    <message>
      <source>清洁顶部风扇过滤棉</source>
      <translation>Clean the top fan filter</translation>
    </message>
    <message>
      <source>清洁初效过滤器</source>
      <translation>Clean the primary filter</translation>
    </message>
    <message>
      <source>清洁外表面</source>
      <translation>Clean the outer surfaces</translation>
    </message>
    <message>
      <source>清洁喷车底板非喷头安装区域</source>
      <translation>Clean the carriage floor around the heads</translation>
    </message>
    <message>
      <source>清洁Y梁底面</source>
      <translation>Clean the underside of the Y beam</translation>
    </message>
    <message>
      <source>滚筒吸粉管道除粉</source>
      <translation>Clear the roller suction duct</translation>
    </message>
    <message>
      <source>清洁墨站刮刀</source>
      <translation>Clean the ink station wiper</translation>
    </message>
    <message>
      <source>清洁整平棍及整平棍刮刀表面</source>
      <translation>Clean the leveling roller and its scraper</translation>
    </message>
    <message>
      <source>更换初效过滤器</source>
      <translation>Replace the primary filter</translation>
    </message>
    <message>
      <source>X轴导轨上油</source>
      <translation>Oil the X axis rails</translation>
    </message>
    <message>
      <source>Y轴导轨和电机丝杆上油</source>
      <translation>Oil the Y axis rails and lead screw</translation>
    </message>
    <message>
      <source>Z轴导轨和电机丝杆上油</source>
      <translation>Oil the Z axis rails and lead screw</translation>
    </message>
    <message>
      <source>当前维护循环</source>
      <translation>Current maintenance cycle</translation>
    </message>
    <message>
      <source>维护是否完成?</source>
      <translation>Is the maintenance done?</translation>
    </message>
  </context>
  <context>
    <name>MaterialBottles</name>
    <message>
      <source>未读取</source>
      <translation>not read</translation>
    </message>
    <message>
      <source>放错位置</source>
      <translation>wrong place</translation>
    </message>
    <message>
      <source>读卡器无响应</source>
      <translation>card reader not answering</translation>
    </message>
    <message>
      <source>读卡器通讯中断</source>
      <translation>card reader link lost</translation>
    </message>
    <message>
      <source>未检测到卡片</source>
      <translation>no card found</translation>
    </message>
    <message>
      <source>卡片密钥文件无效</source>
      <translation>card key file invalid</translation>
    </message>
    <message>
      <source>卡片认证失败</source>
      <translation>card authentication failed</translation>
    </message>
    <message>
      <source>空白卡片</source>
      <translation>blank card</translation>
    </message>
    <message>
      <source>卡片信息读取失败</source>
      <translation>card data unreadable</translation>
    </message>
    <message>
      <source>剩余重量无效(应为0至4600 g)</source>
      <translation>remaining weight impossible (0 to 4600 g expected)</translation>
    </message>
    <message>
      <source>剩余重量读取失败</source>
      <translation>remaining weight unreadable</translation>
    </message>
    <message>
      <source>卡片写入失败</source>
      <translation>card write failed</translation>
    </message>
    <message>
      <source>卡片%1未写入的用量(应为%2 g)已保留：卡片不在机内</source>
      <translation>Card %1: an unwritten amount (should be %2 g) is kept: the card is not in the printer</translation>
    </message>
    <message>
      <source>%1：%2</source>
      <translation>%1: %2</translation>
    </message>
  </context>
  <context>
    <name>MaterialForm</name>
    <message>
      <source>支撑材料</source>
      <translation>Support material</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Model material</translation>
    </message>
    <message>
      <source>未安装</source>
      <translation>Not installed</translation>
    </message>
    <message>
      <source>缺失</source>
      <translation>Missing</translation>
    </message>
    <message>
      <source>使用中</source>
      <translation>In use</translation>
    </message>
    <message>
      <source>已安装</source>
      <translation>Installed</translation>
    </message>
    <message>
      <source>材料状态</source>
      <translation>Material status</translation>
    </message>
    <message>
      <source>型号</source>
      <translation>Type</translation>
    </message>
    <message>
      <source>过期日期</source>
      <translation>Expiry date</translation>
    </message>
    <message>
      <source>批号</source>
      <translation>Batch</translation>
    </message>
    <message>
      <source>剩余比例</source>
      <translation>Remaining</translation>
    </message>
    <message>
      <source>剩余重量</source>
      <translation>Weight left</translation>
    </message>
    <message>
      <source>激活</source>
      <translation>Activate</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Close</translation>
    </message>
    <message>
      <source>未知</source>
      <translation>Unknown</translation>
    </message>
  </context>
  <context>
    <name>MsgForm</name>
    <message>
      <source>Form</source>
      <translation>Form</translation>
    </message>
    <message>
      <source>是</source>
      <translation>Yes</translation>
    </message>
    <message>
      <source>模型拷贝中，请稍后... ...</source>
      <translation>Copying the model, please wait... ...</translation>
    </message>
    <message>
      <source>否</source>
      <translation>No</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Notice</translation>
    </message>
    <message>
      <source>%p%</source>
      <translation>%p%</translation>
    </message>
    <message>
      <source>警告</source>
      <translation>Warning</translation>
    </message>
    <message>
      <source>错误</source>
      <translation>Error</translation>
    </message>
  </context>
  <context>
    <name>NetForm</name>
    <message>
      <source>IP 地址错误</source>
      <translation>Wrong IP address</translation>
    </message>
    <message>
      <source>子网掩码错误</source>
      <translation>Wrong net mask</translation>
    </message>
    <message>
      <source>网关错误</source>
      <translation>Wrong gateway</translation>
    </message>
    <message>
      <source>网络配置</source>
      <translation>Network</translation>
    </message>
    <message>
      <source>Auto</source>
      <translation>Auto</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>网卡未正常工作请检查网线是否正常连接，人工排查问题</source>
      <translation>The network adapter is not working: check the cable and the connection</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>Saved</translation>
    </message>
    <message>
      <source>配置已取消</source>
      <translation>Settings cancelled</translation>
    </message>
    <message>
      <source>设置已记录，本机网络未更改</source>
      <translation>Settings recorded; this machine's network was not changed</translation>
    </message>
  </context>
  <context>
    <name>PrintInfoForm</name>
    <message>
      <source>模型详情</source>
      <translation>Model details</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>Choose a model to print</translation>
    </message>
    <message>
      <source>模型名称</source>
      <translation>Model name</translation>
    </message>
    <message>
      <source>打印时间</source>
      <translation>Print time</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Model wax</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>Support wax</translation>
    </message>
    <message>
      <source>打印机模式</source>
      <translation>Print mode</translation>
    </message>
    <message>
      <source>估算层数</source>
      <translation>Layers</translation>
    </message>
    <message>
      <source>体积</source>
      <translation>Size</translation>
    </message>
  </context>
  <context>
    <name>PrintService</name>
    <message>
      <source>正在读取墨瓶卡片，读取完成后开始打印</source>
      <translation>Reading the bottles&apos; cards; the print starts once they are read</translation>
    </message>
    <message>
      <source>打印继续；打印记录、使用统计和日志将在磁盘有空间后写入，请删除不用的模型</source>
      <translation>Printing goes on; the print record, usage counters and log are written once the disk has room: delete models no longer needed</translation>
    </message>
    <message>
      <source>使用统计未能保存，已保留在内存中，将再次保存</source>
      <translation>The usage counters were not saved: they are kept in memory and saved again</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取，请检查读卡器后开关一次墨盒门），打印未开始</source>
      <translation>The amounts in the bottles are not known (cards not read: check the card reader, then open and close the ink-box door); the print did not start</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门</source>
      <translation>The amounts in the bottles are not known (cards not read), so no wax can be fed: check the card reader, then open and close the ink-box door</translation>
    </message>
    <message>
      <source>请检查喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>Check the heads, then open and close the ink-box door to resume filling</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1/%2..(%3)</source>
      <translation> Slicing, please wait %1/%2..(%3)</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，打印将在其结束后开始</source>
      <translation>The machine is in use by %1; the print starts once it is done</translation>
    </message>
    <message>
      <source>切片程序切出 %1 层，本机可打印 %2 层（层厚 %3 mm），打印已中止</source>
      <translation>The slicer cut %1 layers; this machine can print %2 (layer height %3 mm). The print was stopped</translation>
    </message>
    <message>
      <source>切片程序已 %1 分钟没有切出新的层（等待第 %2 层）。是否继续等待？选“否”中止打印</source>
      <translation>The slicer has cut no new layer for %1 minutes (waiting for layer %2). Wait on? Choose No to stop the print</translation>
    </message>
    <message>
      <source>打印记录已写入数据库</source>
      <translation>The print record has been written to the database</translation>
    </message>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>Damaged layer %1 was printed as the layer before it</translation>
    </message>
    <message>
      <source>崩溃</source>
      <translation>crashed</translation>
    </message>
    <message>
      <source>磁盘已满，退出码%1</source>
      <translation>disk full, exit code %1</translation>
    </message>
    <message>
      <source>退出码%1</source>
      <translation>exit code %1</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，将在下次打印或启动时记录</source>
      <translation>The print record cannot be written to the database; it will be recorded at the next print or start</translation>
    </message>
    <message>
      <source>上次打印的记录仍无法写入数据库，打印未开始</source>
      <translation>The record of the last print still cannot be written to the database; the print has not started</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1.%2..(%3)</source>
      <translation> Slicing, please wait %1.%2..(%3)</translation>
    </message>
    <message>
      <source>打印开始</source>
      <translation>Print started</translation>
    </message>
    <message>
      <source>打印服务未就绪，打印未开始</source>
      <translation>The print service is not ready; the print did not start</translation>
    </message>
    <message>
      <source>%1：%2</source>
      <translation>%1: %2</translation>
    </message>
  </context>
  <context>
    <name>SetupForm</name>
    <message>
      <source>打印中不能切换语言,请在打印结束后再试</source>
      <translation>The language cannot be changed while printing; try again when the print has ended</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>网络</source>
      <translation>Network</translation>
    </message>
    <message>
      <source>电子邮箱</source>
      <translation>Mail</translation>
    </message>
    <message>
      <source>语言</source>
      <translation>Language</translation>
    </message>
    <message>
      <source>中文</source>
      <translation>Chinese</translation>
    </message>
    <message>
      <source>英语</source>
      <translation>English</translation>
    </message>
    <message>
      <source>法语</source>
      <translation>French</translation>
    </message>
    <message>
      <source>土耳其语</source>
      <translation>Turkish</translation>
    </message>
    <message>
      <source>韩语</source>
      <translation>Korean</translation>
    </message>
    <message>
      <source>即将重启?</source>
      <translation>Restart now?</translation>
    </message>
    <message>
      <source>资源文件拷贝失败</source>
      <translation>The language file could not be copied</translation>
    </message>
  </context>
  <context>
    <name>ToolForm</name>
    <message>
      <source>打印中不能关机,请在打印结束后再试</source>
      <translation>The printer cannot be shut down while printing; try again when the print has ended</translation>
    </message>
    <message>
      <source>工具</source>
      <translation>Tools</translation>
    </message>
    <message>
      <source>打印机信息</source>
      <translation>Printer info</translation>
    </message>
    <message>
      <source>客户使用情况</source>
      <translation>Usage</translation>
    </message>
    <message>
      <source>诊断</source>
      <translation>Diagnostics</translation>
    </message>
    <message>
      <source>操作人员维护</source>
      <translation>Maintenance</translation>
    </message>
    <message>
      <source>保存日志</source>
      <translation>Save logs</translation>
    </message>
    <message>
      <source>电源选项</source>
      <translation>Power</translation>
    </message>
    <message>
      <source>U盘更新</source>
      <translation>USB update</translation>
    </message>
    <message>
      <source>以下日志保存失败:</source>
      <translation>These logs could not be saved:</translation>
    </message>
    <message>
      <source>打印中不能更新,请在打印结束后再试</source>
      <translation>No update while printing; try again when the print has ended</translation>
    </message>
    <message>
      <source>是否立即重启完成升级?</source>
      <translation>Restart now to finish the update?</translation>
    </message>
    <message>
      <source>是否关机，请确认，如果进入关机流程，只能断电重启</source>
      <translation>Shut down? Once it shuts down, only switching the power off and on starts it again</translation>
    </message>
    <message>
      <source>关机中,请稍后...</source>
      <translation>Shutting down, please wait...</translation>
    </message>
    <message>
      <source>请关闭电源</source>
      <translation>Switch the power off</translation>
    </message>
    <message>
      <source>日志已保存到U盘的 log 文件夹</source>
      <translation>The logs were saved in the folder &quot;log&quot; on the USB disk</translation>
    </message>
  </context>
  <context>
    <name>UserInfoForm</name>
    <message>
      <source>客户使用情况</source>
      <translation>Usage</translation>
    </message>
    <message>
      <source>打印机总时间</source>
      <translation>Printer on time</translation>
    </message>
    <message>
      <source>打印总时间</source>
      <translation>Total print time</translation>
    </message>
    <message>
      <source>连续运行时间</source>
      <translation>Running since start</translation>
    </message>
    <message>
      <source>使用总结构材料</source>
      <translation>Model wax used</translation>
    </message>
    <message>
      <source>使用总支撑材料</source>
      <translation>Support wax used</translation>
    </message>
    <message>
      <source>图层已打印</source>
      <translation>Layers printed</translation>
    </message>
  </context>
  <context>
    <name>WarningForm</name>
    <message>
      <source>错误代码</source>
      <translation>Error code</translation>
    </message>
    <message>
      <source>事件内容</source>
      <translation>Event</translation>
    </message>
  </context>
  <context>
    <name>DraloControl</name>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>Damaged layer %1 was replaced by the layer before it</translation>
    </message>
  </context>
  <context>
    <name>ConfigTypes</name>
    <message>
      <source>“%1” 为 %2，本机读作 0</source>
      <translation>“%1” is %2, which this printer reads as 0</translation>
    </message>
    <message>
      <source>数字</source>
      <translation>number</translation>
    </message>
    <message>
      <source>整数</source>
      <translation>whole number</translation>
    </message>
    <message>
      <source>文字</source>
      <translation>text</translation>
    </message>
    <message>
      <source>true 或 false</source>
      <translation>true or false</translation>
    </message>
    <message>
      <source>对象</source>
      <translation>object</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应为%3</source>
      <translation>“%1” holds %2; expected: %3</translation>
    </message>
    <message>
      <source>；</source>
      <translation>; </translation>
    </message>
    <message>
      <source>“%1” 为 %2，会关闭本机的安全检查，应大于 0</source>
      <translation>“%1” is %2, which would switch off a safety check of this machine; it must be above 0</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应不小于 %3</source>
      <translation>“%1” is %2, should be at least %3</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应在 %3 至 %4 之间</source>
      <translation>“%1” is %2, should be between %3 and %4</translation>
    </message>
    <message>
      <source>空</source>
      <translation>empty</translation>
    </message>
  </context>
  <context>
    <name>JsonConfig</name>
    <message>
      <source>文件不存在</source>
      <translation>the file does not exist</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>damaged: %1</translation>
    </message>
    <message>
      <source>已损坏：%1，已另存为 %2</source>
      <translation>damaged: %1, kept as %2</translation>
    </message>
    <message>
      <source>；从 0 重新计数</source>
      <translation>; counted again from 0</translation>
    </message>
  </context>
  <context>
    <name>TempCtl</name>
    <message>
      <source>文件不存在</source>
      <translation>the file does not exist</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>damaged: %1</translation>
    </message>
  </context>
  <context>
    <name>MachineFiles</name>
    <message>
      <source>“NozzleFullValue” 缺少 %1</source>
      <translation>“NozzleFullValue” lacks %1</translation>
    </message>
    <message>
      <source>不能打印：文件 %1 无法使用（%2）</source>
      <translation>Cannot print: the file %1 cannot be used (%2)</translation>
    </message>
  </context>
  <context>
    <name>PrintParamsCheck</name>
    <message>
      <source>每遍打印前的等待 waitXTimeout=%1 ms 超出本机范围（0 至 %2 ms）</source>
      <translation>The pause before each pass waitXTimeout=%1 ms is outside this machine's range (0 to %2 ms)</translation>
    </message>
    <message>
      <source>打印参数 %1 缺失或不是数字</source>
      <translation>Print parameter %1 is missing or not a number</translation>
    </message>
    <message>
      <source>分辨率 %1=%2 超出本机范围（1 至 %3 dpi）</source>
      <translation>Resolution %1=%2 is outside this machine's range (1 to %3 dpi)</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 不是可打印的层厚</source>
      <translation>Layer height layerHeight=%1 mm cannot be printed</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1：模型没有可打印的层</source>
      <translation>Layer count layerCnt=%1: the model has no layer to print</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 超出本机可打印的 %2 层（层厚 %3 mm，Z 行程 %4 mm）</source>
      <translation>Layer count layerCnt=%1 exceeds the %2 layers this machine can print (layer height %3 mm, Z travel %4 mm)</translation>
    </message>
    <message>
      <source>打印遍数 passCnt=%1 超出本机范围（%2 至 %3）</source>
      <translation>Pass count passCnt=%1 is outside this machine's range (%2 to %3)</translation>
    </message>
    <message>
      <source>图像尺寸 %1=%2 不是可打印的尺寸</source>
      <translation>Image size %1=%2 cannot be printed</translation>
    </message>
    <message>
      <source>图像行数 pixelsY=%1 超过 %2 遍打印的 %3 行</source>
      <translation>Image rows pixelsY=%1 exceed the %3 rows printed in %2 passes</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）不是可打印的层尺寸</source>
      <translation>%1 x %2 pixels (pixelsX, pixelsY) is no printable layer size</translation>
    </message>
    <message>
      <source>图像宽度 %1 像素（pixelsX 加两侧 extraBlankPixel）在 %2 dpi 下为 %3 mm，超出平台的 %4 mm</source>
      <translation>The image width of %1 pixels (pixelsX and extraBlankPixel on both sides) at %2 dpi is %3 mm, more than the platform's %4 mm</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）的层图像超过 %3 MiB</source>
      <translation>The layer images of %1 x %2 pixels (pixelsX, pixelsY) take more than %3 MiB</translation>
    </message>
    <message>
      <source>打印参数无法读取</source>
      <translation>The print parameters cannot be read</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”是一个节：打印参数只能写在顶层</source>
      <translation>Line %1 of the print parameters, “%2”, is a section: print parameters may only be written at the top level</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”重复了第 %3 行的键</source>
      <translation>Line %1 of the print parameters, “%2”, repeats the key of line %3</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的键含有字母、数字和 _ 以外的字符（转义）</source>
      <translation>The key on line %1 of the print parameters, “%2”, holds characters other than letters, digits and _ (escapes)</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的值含有转义、引号、逗号、分号或控制字符</source>
      <translation>The value on line %1 of the print parameters, “%2”, holds an escape, quote, comma, semicolon or control character</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”不是“键=值”</source>
      <translation>Line %1 of the print parameters, “%2”, is not “key=value”</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 超出 Z 行程 %2 mm</source>
      <translation>The layer height layerHeight=%1 mm exceeds the Z travel of %2 mm</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 不是整数</source>
      <translation>The layer count layerCnt=%1 is not a whole number</translation>
    </message>
    <message>
      <source>模型尺寸 %1=%2 mm 超出本机范围（0 至 %3 mm）</source>
      <translation>The model size %1=%2 mm is outside this machine's range (0 to %3 mm)</translation>
    </message>
  </context>
  <context>
    <name>DamagedFiles</name>
    <message>
      <source>不是普通文件</source>
      <translation>not a regular file</translation>
    </message>
    <message>
      <source>校验值不符：标记写到一半时被中断</source>
      <translation>check value does not match: the mark was cut off while being written</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>empty</translation>
    </message>
    <message>
      <source>不是有效的 JSON：%1（第 %2 字节，共 %3 字节）</source>
      <translation>not valid JSON: %1 at byte %2 of %3</translation>
    </message>
    <message>
      <source>无法打开：%1</source>
      <translation>cannot be opened: %1</translation>
    </message>
    <message>
      <source>是 JSON 数组，不是对象</source>
      <translation>a JSON array, not an object</translation>
    </message>
    <message>
      <source>超过温控文件的 %1 字节</source>
      <translation>longer than the %1 bytes of a profile file</translation>
    </message>
    <message>
      <source>%1 字节，温控文件应为 %2 字节</source>
      <translation>%1 bytes, a profile file has %2</translation>
    </message>
    <message>
      <source>格式标记不是 %1</source>
      <translation>format mark is not %1</translation>
    </message>
    <message>
      <source>%1 的值为 %2</source>
      <translation>%1 holds %2</translation>
    </message>
    <message>
      <source>%1，不是数字；已从 0 重新计数</source>
      <translation>%1, not a number; counted again from 0</translation>
    </message>
    <message>
      <source>任务 %1 没有 yyyy-MM-dd 格式的日期；显示为今天已完成</source>
      <translation>no date yyyy-MM-dd for task %1; shown as done today</translation>
    </message>
    <message>
      <source>快速检查：%1</source>
      <translation>quick check: %1</translation>
    </message>
    <message>
      <source>链接指向不存在的文件：%1</source>
      <translation>link to a file that does not exist: %1</translation>
    </message>
    <message>
      <source>全是零字节（共 %1 字节）</source>
      <translation>nothing but zero bytes (%1 bytes)</translation>
    </message>
    <message>
      <source>文件过大（%1 字节），不是打印机的设置文件</source>
      <translation>file too large (%1 bytes), not one of the printer&apos;s settings files</translation>
    </message>
    <message>
      <source>是一个文件夹，不是文件</source>
      <translation>a folder, not a file</translation>
    </message>
    <message>
      <source>对象未结束</source>
      <translation>unterminated object</translation>
    </message>
    <message>
      <source>缺少名称分隔符</source>
      <translation>missing name separator</translation>
    </message>
    <message>
      <source>数组未结束</source>
      <translation>unterminated array</translation>
    </message>
    <message>
      <source>缺少值分隔符</source>
      <translation>missing value separator</translation>
    </message>
    <message>
      <source>非法值</source>
      <translation>illegal value</translation>
    </message>
    <message>
      <source>以数字结束</source>
      <translation>invalid termination by number</translation>
    </message>
    <message>
      <source>非法数字</source>
      <translation>illegal number</translation>
    </message>
    <message>
      <source>非法转义序列</source>
      <translation>invalid escape sequence</translation>
    </message>
    <message>
      <source>非法 UTF-8 字符串</source>
      <translation>invalid UTF-8 string</translation>
    </message>
    <message>
      <source>字符串未结束</source>
      <translation>unterminated string</translation>
    </message>
    <message>
      <source>逗号后缺少对象</source>
      <translation>object is missing after a comma</translation>
    </message>
    <message>
      <source>嵌套过深</source>
      <translation>too deeply nested document</translation>
    </message>
    <message>
      <source>文档过大</source>
      <translation>too large document</translation>
    </message>
    <message>
      <source>文档末尾有多余内容</source>
      <translation>garbage at the end of the document</translation>
    </message>
    <message>
      <source>不是对象</source>
      <translation>not an object</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是整数克数</source>
      <translation>&quot;%1&quot; is not a whole number of grams</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是列表</source>
      <translation>&quot;%1&quot; is not a list</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 含有不是整数克数的值</source>
      <translation>&quot;%1&quot; holds a value that is not a whole number of grams</translation>
    </message>
    <message>
      <source>卡 %1 的预订：%2</source>
      <translation>booking of card %1: %2</translation>
    </message>
    <message>
      <source>空文件</source>
      <translation>empty</translation>
    </message>
    <message>
      <source>不是打印机的数据库：既无 PrintQueue 也无 PrintHistory</source>
      <translation>not the printer&apos;s database: neither PrintQueue nor PrintHistory</translation>
    </message>
  </context>
  <context>
    <name>MachineActionLock</name>
    <message>
      <source>远程客户端 %1</source>
      <translation>the remote client %1</translation>
    </message>
    <message>
      <source>打印任务 %1</source>
      <translation>the print job %1</translation>
    </message>
    <message>
      <source>诊断页面的测试</source>
      <translation>the test on the diagnostics page</translation>
    </message>
  </context>
</TS>
