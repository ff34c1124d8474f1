<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ko_KR" sourcelanguage="zh_CN">
  <context>
    <name>AddFileForm</name>
    <message>
      <source>打印队列</source>
      <translation>인쇄 대기열</translation>
    </message>
    <message>
      <source>以下文件未能加入打印队列：%1</source>
      <translation>다음 파일을 인쇄 대기열에 추가할 수 없음: %1</translation>
    </message>
    <message>
      <source>打印参数超出本机范围：%1</source>
      <translation>인쇄 매개변수가 이 프린터의 범위를 벗어남: %1</translation>
    </message>
    <message>
      <source>文件名过长（最多 %1 字节）：%2</source>
      <translation>파일 이름이 너무 김(최대 %1바이트): %2</translation>
    </message>
    <message>
      <source>磁盘已满，以下文件未能加入打印队列：%1</source>
      <translation>디스크가 가득 참. 다음 파일을 인쇄 대기열에 추가할 수 없음: %1</translation>
    </message>
  </context>
  <context>
    <name>BackgroundService</name>
    <message>
      <source>所有电路升级完成,请断电重启</source>
      <translation>모든 보드 업데이트 완료, 전원을 껐다 켜십시오</translation>
    </message>
    <message>
      <source>不是普通文件</source>
      <translation>일반 파일이 아님</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>파일이 비어 있음</translation>
    </message>
    <message>
      <source>文件大于4 MiB</source>
      <translation>파일이 4 MiB보다 큼</translation>
    </message>
    <message>
      <source>文件读取错误</source>
      <translation>파일 읽기 오류</translation>
    </message>
    <message>
      <source>%1#电路板固件文件%2被拒绝(%3)，已改名为%4</source>
      <translation>%1# 보드 펌웨어 파일 %2 거부됨 (%3), %4(으)로 이름 변경</translation>
    </message>
    <message>
      <source>准备升级，请稍后</source>
      <translation>업데이트 준비 중, 잠시 기다리십시오</translation>
    </message>
    <message>
      <source>模式切换错误，升级失败(%1!=%2)</source>
      <translation>모드 전환 오류, 업데이트 실패 (%1!=%2)</translation>
    </message>
    <message>
      <source>升级模式切换错误，升级失败,请断电重启(%1 != %2)</source>
      <translation>업데이트 모드 전환 오류, 업데이트 실패, 전원을 껐다 켜십시오 (%1 != %2)</translation>
    </message>
    <message>
      <source>数据发送错误，升级失败重启后将重新升级</source>
      <translation>데이터 전송 오류, 업데이트 실패, 재시작 후 다시 업데이트합니다</translation>
    </message>
    <message>
      <source>%1#电路板升级中</source>
      <translation>%1# 보드 업데이트 중 </translation>
    </message>
    <message>
      <source>设置喷头参数异常，请重启</source>
      <translation>헤드 매개변수 설정 오류, 재시작하십시오</translation>
    </message>
    <message>
      <source>检测到喷头异常(%1)，请尝试断电重启(检查 喷头控制板连接)</source>
      <translation>헤드 이상 감지 (%1), 전원을 껐다 켜십시오 (헤드 제어 보드 연결 확인)</translation>
    </message>
    <message>
      <source>：%1#喷头%2加注%3次后液位未上升(%4)，已停止加注</source>
      <translation>: %1번 헤드 %2 %3회 주입 후에도 액위가 오르지 않음(%4), 주입 중지</translation>
    </message>
    <message>
      <source>。请检查该喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>. 헤드를 점검한 후 잉크 박스 도어를 열었다 닫으면 주입이 재개됩니다</translation>
    </message>
    <message>
      <source>%1#喷头%2 %3/%4</source>
      <translation>%1번 헤드 %2 %3/%4</translation>
    </message>
    <message>
      <source>结构墨</source>
      <translation>모델 왁스</translation>
    </message>
    <message>
      <source>支撑墨</source>
      <translation>서포트 왁스</translation>
    </message>
    <message>
      <source>喷头电压未设置：文件 %1 无法使用（%2）</source>
      <translation>헤드 전압 미설정: 파일 %1을(를) 사용할 수 없습니다 (%2)</translation>
    </message>
    <message>
      <source>喷头波形电压设置失败（%1 V / %2 V / %3 V），请重启</source>
      <translation>헤드 파형 전압 설정 실패 (%1 V / %2 V / %3 V), 프린터를 다시 시작하십시오</translation>
    </message>
    <message>
      <source>机器总线适配器(USB-CAN)无应答：请检查适配器是否插好、机器是否通电</source>
      <translation>기계 버스 어댑터(USB-CAN)가 응답하지 않습니다. 어댑터가 연결되어 있는지, 기계 전원이 켜져 있는지 확인하십시오</translation>
    </message>
    <message>
      <source>这些节点无应答：请检查机器总线的连线和节点的电源</source>
      <translation>이 노드들이 응답하지 않습니다. 기계 버스 배선과 노드 전원을 확인하십시오</translation>
    </message>
  </context>
  <context>
    <name>DebugForm</name>
    <message>
      <source>诊断</source>
      <translation>진단</translation>
    </message>
    <message>
      <source>循环挤蜡</source>
      <translation>왁스 퍼지 반복</translation>
    </message>
    <message>
      <source>拉墨站测试</source>
      <translation>스테이션 테스트</translation>
    </message>
    <message>
      <source>打点</source>
      <translation>도트 테스트</translation>
    </message>
    <message>
      <source>机器处于非空闲状态(打印/暂停)，无法进行此流程</source>
      <translation>프린터가 대기 상태가 아니므로(인쇄/일시 정지) 이 절차를 실행할 수 없음</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，无法进行此流程</source>
      <translation>기계를 %1이(가) 사용 중이므로 이 절차를 실행할 수 없음</translation>
    </message>
    <message>
      <source>请确认喷头下方没有异物，否则将损坏喷头，Z轴即将上下运动？</source>
      <translation>헤드 아래에 이물질이 없는지 확인하십시오. 있으면 헤드가 손상됩니다. Z축이 위아래로 움직입니다. 계속하시겠습니까?</translation>
    </message>
    <message>
      <source>Z 轴运动中，请注意观察</source>
      <translation>Z축 이동 중, 잘 지켜보십시오</translation>
    </message>
    <message>
      <source>喷头下方是否放置容器，即将开始挤蜡？</source>
      <translation>헤드 아래에 용기가 있습니까? 왁스 퍼지를 시작합니다. 계속하시겠습니까?</translation>
    </message>
    <message>
      <source>是否取消挤蜡？</source>
      <translation>왁스 퍼지를 취소하시겠습니까?</translation>
    </message>
    <message>
      <source>请稍后，挤蜡即将完成</source>
      <translation>잠시 기다리십시오. 왁스 퍼지가 곧 끝납니다</translation>
    </message>
    <message>
      <source>挤蜡完成</source>
      <translation>왁스 퍼지 완료</translation>
    </message>
    <message>
      <source>墨站是否正确放置，运动范围内是否清洁</source>
      <translation>잉크 스테이션이 제자리에 있고 이동 범위가 깨끗합니까?</translation>
    </message>
    <message>
      <source>请稍后，准备中...</source>
      <translation>잠시 기다리십시오, 준비 중...</translation>
    </message>
    <message>
      <source>X轴错误(%1)</source>
      <translation>X축 오류 (%1)</translation>
    </message>
    <message>
      <source>关闭弹窗后完成测试</source>
      <translation>이 메시지를 닫으면 테스트가 끝납니다</translation>
    </message>
    <message>
      <source>请稍后，测试即将完成</source>
      <translation>잠시 기다리십시오. 테스트가 곧 끝납니다</translation>
    </message>
    <message>
      <source>测试完成(%1)</source>
      <translation>테스트 완료 (%1)</translation>
    </message>
    <message>
      <source>测试时注意人工观察是否异常，Z轴即将回零进行0~145000往复运动？</source>
      <translation>테스트 중 이상이 없는지 지켜보십시오. Z축이 원점 복귀 후 0~145000 사이를 왕복합니다. 계속하시겠습니까?</translation>
    </message>
    <message>
      <source>是否运动测试？</source>
      <translation>동작 테스트를 하시겠습니까?</translation>
    </message>
    <message>
      <source>请稍后，运动测试即将完成</source>
      <translation>잠시 기다리십시오. 동작 테스트가 곧 끝납니다</translation>
    </message>
    <message>
      <source>测试完成，请拷贝日志查看测试次数</source>
      <translation>테스트 완료. 횟수는 로그를 저장하여 확인하십시오</translation>
    </message>
  </context>
  <context>
    <name>EmailForm</name>
    <message>
      <source>电子邮箱通知</source>
      <translation>이메일 알림</translation>
    </message>
    <message>
      <source>蜡材容量</source>
      <translation>왁스 잔량</translation>
    </message>
    <message>
      <source>设备维护</source>
      <translation>장비 유지보수</translation>
    </message>
    <message>
      <source>打印开始/停止</source>
      <translation>인쇄 시작/중지</translation>
    </message>
    <message>
      <source>设备异常</source>
      <translation>장비 이상</translation>
    </message>
    <message>
      <source>重置</source>
      <translation>초기화</translation>
    </message>
    <message>
      <source>应用</source>
      <translation>적용</translation>
    </message>
    <message>
      <source>保存失败</source>
      <translation>저장 실패</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>저장됨</translation>
    </message>
    <message>
      <source>Host</source>
      <translation>호스트</translation>
    </message>
    <message>
      <source>From</source>
      <translation>보내는 사람</translation>
    </message>
    <message>
      <source>Password</source>
      <translation>비밀번호</translation>
    </message>
    <message>
      <source>测试邮件已发出，请在收件邮箱中查收</source>
      <translation>테스트 메일을 보냈습니다. 받은 편지함을 확인하십시오</translation>
    </message>
    <message>
      <source>测试邮件未能发出：请检查邮件服务器、发件人、密码和SSL设置后再试</source>
      <translation>테스트 메일을 보내지 못했습니다. 메일 서버, 보내는 사람, 비밀번호, SSL 설정을 확인한 뒤 다시 시도하십시오</translation>
    </message>
  </context>
  <context>
    <name>EventHandler</name>
    <message>
      <source>文件无法写入：%1</source>
      <translation>파일을 쓸 수 없음: %1</translation>
    </message>
    <message>
      <source>磁盘已满，无法写入：%1</source>
      <translation>디스크가 가득 참, 쓸 수 없음: %1</translation>
    </message>
    <message>
      <source>success</source>
      <translation>성공</translation>
    </message>
    <message>
      <source>喷头%1液位异常，请断电重启</source>
      <translation>헤드 %1 액위 이상, 전원을 껐다 켜십시오</translation>
    </message>
    <message>
      <source>CAN 异常-%1 </source>
      <translation>기계 버스(CAN) 이상, 응답 없는 노드: %1 </translation>
    </message>
    <message>
      <source>更新第%1个墨瓶</source>
      <translation>%1번 병의 카드를 읽는 중</translation>
    </message>
    <message>
      <source>墨瓶%1放错位置</source>
      <translation>병 %1 위치 잘못됨</translation>
    </message>
    <message>
      <source>卡片读取失败%1</source>
      <translation>카드 읽기 실패 %1</translation>
    </message>
    <message>
      <source>卡片写入失败%1</source>
      <translation>카드 쓰기 실패 %1</translation>
    </message>
    <message>
      <source>整平棍异常 当前转速%1</source>
      <translation>평탄화 롤러 이상, 현재 속도 %1</translation>
    </message>
    <message>
      <source>请关闭墨箱门，否则无法供墨</source>
      <translation>잉크함 도어를 닫으십시오. 열려 있으면 공급할 수 없습니다</translation>
    </message>
    <message>
      <source>墨栈光电状态异常</source>
      <translation>잉크 스테이션 센서 이상</translation>
    </message>
    <message>
      <source>气压恢复中(%1,%2,%3)</source>
      <translation>공기압 회복 중 (%1,%2,%3)</translation>
    </message>
    <message>
      <source>此模型(%1)不适用于当前机器(%2),是否继续打印</source>
      <translation>이 모델(%1)은 이 프린터(%2)용이 아닙니다. 그래도 인쇄하시겠습니까?</translation>
    </message>
    <message>
      <source>请稍后，加热中(保温-&gt;打印)</source>
      <translation>잠시 기다리십시오, 가열 중 (보온 -&gt; 인쇄)</translation>
    </message>
    <message>
      <source>整平棍转速异常</source>
      <translation>평탄화 롤러 속도 이상</translation>
    </message>
    <message>
      <source>停止打印</source>
      <translation>인쇄 중지됨</translation>
    </message>
    <message>
      <source>打印超时</source>
      <translation>인쇄 시간 초과</translation>
    </message>
    <message>
      <source>COM%1串口打开失败，请重启</source>
      <translation>직렬 포트 COM%1 열기 실패, 재시작하십시오</translation>
    </message>
    <message>
      <source>配置文件丢失</source>
      <translation>설정 파일 없음</translation>
    </message>
    <message>
      <source>打印完成</source>
      <translation>인쇄 완료</translation>
    </message>
    <message>
      <source>打印失败</source>
      <translation>인쇄 실패</translation>
    </message>
    <message>
      <source>结构墨瓶空</source>
      <translation>모델 왁스 병 비었음</translation>
    </message>
    <message>
      <source>支撑墨瓶空</source>
      <translation>서포트 왁스 병 비었음</translation>
    </message>
    <message>
      <source>未检测到升级文件</source>
      <translation>업데이트 파일을 찾을 수 없음</translation>
    </message>
    <message>
      <source>X 轴停止运动超时</source>
      <translation>X축이 제시간에 멈추지 않음</translation>
    </message>
    <message>
      <source>Y 轴停止运动超时</source>
      <translation>Y축이 제시간에 멈추지 않음</translation>
    </message>
    <message>
      <source>Z 轴停止运动超时</source>
      <translation>Z축이 제시간에 멈추지 않음</translation>
    </message>
    <message>
      <source>支撑墨管温度1</source>
      <translation>서포트 왁스 라인 온도 1</translation>
    </message>
    <message>
      <source>支撑墨管温度2</source>
      <translation>서포트 왁스 라인 온도 2</translation>
    </message>
    <message>
      <source>支撑墨管温度3</source>
      <translation>서포트 왁스 라인 온도 3</translation>
    </message>
    <message>
      <source>结构墨管温度1</source>
      <translation>모델 왁스 라인 온도 1</translation>
    </message>
    <message>
      <source>结构墨管温度2</source>
      <translation>모델 왁스 라인 온도 2</translation>
    </message>
    <message>
      <source>结构墨管温度3</source>
      <translation>모델 왁스 라인 온도 3</translation>
    </message>
    <message>
      <source>结构阀岛温度1</source>
      <translation>모델 밸브 블록 온도 1</translation>
    </message>
    <message>
      <source>结构阀岛温度2</source>
      <translation>모델 밸브 블록 온도 2</translation>
    </message>
    <message>
      <source>结构料桶温度1</source>
      <translation>모델 왁스 탱크 온도 1</translation>
    </message>
    <message>
      <source>结构料桶温度2</source>
      <translation>모델 왁스 탱크 온도 2</translation>
    </message>
    <message>
      <source>结构墨管输出控制阀温度</source>
      <translation>모델 왁스 라인 출구 밸브 온도</translation>
    </message>
    <message>
      <source>支撑阀岛温度1</source>
      <translation>서포트 밸브 블록 온도 1</translation>
    </message>
    <message>
      <source>支撑阀岛温度2</source>
      <translation>서포트 밸브 블록 온도 2</translation>
    </message>
    <message>
      <source>支撑料桶温度1</source>
      <translation>서포트 왁스 탱크 온도 1</translation>
    </message>
    <message>
      <source>支撑料桶温度2</source>
      <translation>서포트 왁스 탱크 온도 2</translation>
    </message>
    <message>
      <source>支撑墨管输出控制阀温度</source>
      <translation>서포트 왁스 라인 출구 밸브 온도</translation>
    </message>
    <message>
      <source>喷头黄铜温度1</source>
      <translation>헤드 황동 온도 1</translation>
    </message>
    <message>
      <source>喷头黄铜温度2</source>
      <translation>헤드 황동 온도 2</translation>
    </message>
    <message>
      <source>喷头黄铜温度3</source>
      <translation>헤드 황동 온도 3</translation>
    </message>
    <message>
      <source>整平辊温度</source>
      <translation>평탄화 롤러 온도</translation>
    </message>
    <message>
      <source>整平刮刀温度</source>
      <translation>평탄화 스크레이퍼 온도</translation>
    </message>
    <message>
      <source>整平腔废墨出口温度</source>
      <translation>평탄화 챔버 폐왁스 출구 온도</translation>
    </message>
    <message>
      <source>废墨管温度</source>
      <translation>폐왁스 라인 온도</translation>
    </message>
    <message>
      <source>喷头温度1</source>
      <translation>헤드 온도 1</translation>
    </message>
    <message>
      <source>喷头温度2</source>
      <translation>헤드 온도 2</translation>
    </message>
    <message>
      <source>喷头温度3</source>
      <translation>헤드 온도 3</translation>
    </message>
    <message>
      <source>结构阀岛供墨失败</source>
      <translation>모델 밸브 블록 공급 실패</translation>
    </message>
    <message>
      <source>支撑阀岛供墨失败</source>
      <translation>서포트 밸브 블록 공급 실패</translation>
    </message>
    <message>
      <source>喷头供墨异常</source>
      <translation>헤드 왁스 공급 이상</translation>
    </message>
    <message>
      <source>日常维护项目已过期,请打开维护页面查询!</source>
      <translation>정기 유지보수 기한이 지났습니다. 유지보수 페이지를 확인하십시오!</translation>
    </message>
    <message>
      <source>该事件未发生</source>
      <translation>이 이벤트는 발생하지 않았습니다</translation>
    </message>
    <message>
      <source>首次发生时间: </source>
      <translation>최초 발생: </translation>
    </message>
    <message>
      <source>发生次数: %1</source>
      <translation>발생 횟수: %1</translation>
    </message>
    <message>
      <source>事件: %1</source>
      <translation>이벤트: %1</translation>
    </message>
    <message>
      <source> (当前值%1&gt;设定值%2) </source>
      <translation> (현재값 %1 &gt; 설정값 %2) </translation>
    </message>
    <message>
      <source> (当前值%1&lt;设定值%2) </source>
      <translation> (현재값 %1 &lt; 설정값 %2) </translation>
    </message>
    <message>
      <source>切片程序已结束(%1)，第%2层没有切片数据</source>
      <translation>슬라이서가 종료됨(%1), %2층의 슬라이스 데이터 없음</translation>
    </message>
    <message>
      <source>打印任务标记无法写入，断电后本次打印无法记录</source>
      <translation>인쇄 작업 표시를 쓸 수 없음: 정전 후 이 인쇄를 기록할 수 없음</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，正在重试</source>
      <translation>인쇄 기록을 데이터베이스에 쓸 수 없음, 다시 시도 중</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，已用第%2层代替</source>
      <translation>%1층 슬라이스 데이터 손상, %2층으로 대체하여 인쇄함</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，无法打印</source>
      <translation>%1층 슬라이스 데이터 손상, 인쇄할 수 없음</translation>
    </message>
  </context>
  <context>
    <name>FileForm</name>
    <message>
      <source>打印队列</source>
      <translation>인쇄 대기열</translation>
    </message>
    <message>
      <source>文件拷贝中</source>
      <translation>파일 복사 중</translation>
    </message>
    <message>
      <source>从 %1 到 %2</source>
      <translation>%1에서 %2(으)로</translation>
    </message>
    <message>
      <source>正在打印的模型不能删除：%1</source>
      <translation>인쇄 중인 모델은 삭제할 수 없음: %1</translation>
    </message>
  </context>
  <context>
    <name>HomeForm</name>
    <message>
      <source>暂停中... ...</source>
      <translation>일시 정지됨... ...</translation>
    </message>
    <message>
      <source>上一个打印任务正在结束，请稍后再开始</source>
      <translation>이전 인쇄 작업이 아직 끝나는 중입니다. 잠시 후 다시 시작하십시오</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，请稍后再开始</source>
      <translation>기계를 %1이(가) 사용 중입니다. 끝난 후 다시 시작하십시오</translation>
    </message>
    <message>
      <source>模型 %1 不能在本机打印：%2</source>
      <translation>모델 %1은(는) 이 장비에서 인쇄할 수 없습니다: %2</translation>
    </message>
    <message>
      <source>预热中... ...</source>
      <translation>예열 중... ...</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>인쇄할 모델을 선택하십시오</translation>
    </message>
    <message>
      <source>剩余时间</source>
      <translation>남은 시간</translation>
    </message>
    <message>
      <source>开始打印时间</source>
      <translation>시작 시각</translation>
    </message>
    <message>
      <source>预计完成时间</source>
      <translation>예상 완료 시각</translation>
    </message>
    <message>
      <source>进       度</source>
      <translation>진행률</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>서포트 재료</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>모델 재료</translation>
    </message>
    <message>
      <source>打印中... ...</source>
      <translation>인쇄 중... ...</translation>
    </message>
    <message>
      <source>保温中... ...</source>
      <translation>보온 중... ...</translation>
    </message>
    <message>
      <source>请移动到 非系统磁盘</source>
      <translation>시스템 디스크가 아닌 디스크로 옮기십시오</translation>
    </message>
    <message>
      <source>磁盘总容量%1G，可用空间%2G，空间不足，请删除旧模型</source>
      <translation>디스크 총 %1G, 여유 %2G: 공간 부족, 오래된 모델을 삭제하십시오</translation>
    </message>
    <message>
      <source>平台未放好</source>
      <translation>플랫폼이 제자리에 없습니다</translation>
    </message>
    <message>
      <source>平台是否为空?</source>
      <translation>플랫폼이 비어 있습니까?</translation>
    </message>
    <message>
      <source>清空废料箱</source>
      <translation>폐기물 상자를 비우십시오</translation>
    </message>
    <message>
      <source>切片失败</source>
      <translation>슬라이스 실패</translation>
    </message>
    <message>
      <source>是否中止打印</source>
      <translation>인쇄를 중지하시겠습니까?</translation>
    </message>
    <message>
      <source>模型 %1 的打印参数无法读取，不能打印</source>
      <translation>모델 %1의 인쇄 매개변수를 읽을 수 없어 인쇄할 수 없습니다</translation>
    </message>
    <message>
      <source>正在打印，模型 %1 不能开始</source>
      <translation>인쇄 중이므로 모델 %1을(를) 시작할 수 없습니다</translation>
    </message>
    <message>
      <source>磁盘已满，模型 %1 的打印参数无法写入，不能打印</source>
      <translation>디스크가 가득 참: 모델 %1의 인쇄 매개변수를 쓸 수 없어 인쇄할 수 없음</translation>
    </message>
  </context>
  <context>
    <name>MachineForm</name>
    <message>
      <source>打印机型号</source>
      <translation>프린터 모델</translation>
    </message>
    <message>
      <source>固件版本</source>
      <translation>펌웨어 버전</translation>
    </message>
    <message>
      <source>固件更新时间</source>
      <translation>펌웨어 업데이트</translation>
    </message>
    <message>
      <source>设备序列号</source>
      <translation>일련번호</translation>
    </message>
    <message>
      <source>MAC地址</source>
      <translation>MAC 주소</translation>
    </message>
    <message>
      <source>Tolm版本</source>
      <translation>Tolm 버전</translation>
    </message>
    <message>
      <source>切片版本</source>
      <translation>슬라이서 버전</translation>
    </message>
  </context>
  <context>
    <name>MainWindow</name>
    <message>
      <source>远程控制不可用：%1</source>
      <translation>원격 제어를 사용할 수 없음: %1</translation>
    </message>
    <message>
      <source>上次打印的记录未能保持到结束：%1
至少已打印 %2/%3 层，实际可能打印了更多
%4 - %5
已按已知层数记为中止，请清空平台后再开始打印</source>
      <translation>지난 인쇄의 기록을 끝까지 유지하지 못함: %1
최소 %2/%3 레이어 인쇄됨, 실제로는 더 인쇄되었을 수 있음
%4 - %5
알려진 레이어 수로 중단 처리됨: 다음 인쇄 전에 플랫폼을 비우세요</translation>
    </message>
    <message>
      <source>打印记录在中断前未能及时更新，实际打印的层数可能更多</source>
      <translation>중단되기 전에 인쇄 기록을 최신 상태로 유지하지 못했습니다. 실제로 인쇄된 레이어가 더 많을 수 있습니다</translation>
    </message>
    <message>
      <source>正在结束打印并保存打印记录，请稍候</source>
      <translation>인쇄를 종료하고 기록을 저장하는 중입니다. 잠시 기다려 주십시오</translation>
    </message>
    <message>
      <source>正在停止后台服务，请稍候</source>
      <translation>백그라운드 서비스를 중지하는 중입니다. 잠시 기다려 주십시오</translation>
    </message>
    <message>
      <source>产品型号：</source>
      <translation>모델: </translation>
    </message>
    <message>
      <source>请确保切片软件版本大于V1.3.2</source>
      <translation>슬라이서 버전이 V1.3.2보다 높아야 합니다</translation>
    </message>
    <message>
      <source>更新完成请核对一下版本号，当前版本为</source>
      <translation>업데이트 완료. 버전 번호를 확인하십시오. 현재 버전:</translation>
    </message>
    <message>
      <source>上次打印意外中断：%1
已打印 %2/%3 层
%4 - %5
已记为中止，请清空平台后再开始打印</source>
      <translation>지난 인쇄가 중단되었습니다: %1
%2/%3 레이어 인쇄됨
%4 - %5
중단으로 기록됨, 다음 인쇄 전에 플랫폼을 비우십시오</translation>
    </message>
    <message>
      <source>上次打印已完成，但未正常结束：%1
已打印 %2/%3 层
%4 - %5
已记为完成，请清空平台后再开始打印</source>
      <translation>마지막 인쇄가 완료되었으나 정상적으로 끝나지 않음: %1
%2/%3층 인쇄됨
%4 - %5
완료로 기록됨. 다음 인쇄 전에 플랫폼을 비우십시오</translation>
    </message>
    <message>
      <source>以下文件已损坏，其内容未被使用：</source>
      <translation>다음 파일이 손상되어 내용을 사용하지 않음:</translation>
    </message>
    <message>
      <source>以下文件已损坏：</source>
      <translation>다음 파일이 손상됨:</translation>
    </message>
    <message>
      <source>以上内容未被使用，其余内容照常使用</source>
      <translation>위 내용은 사용하지 않았고 나머지는 그대로 사용함</translation>
    </message>
    <message>
      <source>其内容未被使用</source>
      <translation>내용을 사용하지 않음</translation>
    </message>
    <message>
      <source>已另存为 %1</source>
      <translation>%1(으)로 보관함</translation>
    </message>
    <message>
      <source>无法另存，原文件保留不动</source>
      <translation>따로 보관할 수 없어 파일을 그대로 둠</translation>
    </message>
  </context>
  <context>
    <name>MaintainForm</name>
    <message>
      <source>清洁顶部风扇过滤棉</source>
      <translation>상단 팬 필터 청소</translation>
    </message>
    <message>
      <source>清洁初效过滤器</source>
      <translation>1차 필터 청소</translation>
    </message>
    <message>
      <source>清洁外表面</source>
      <translation>외부 표면 청소</translation>
    </message>
    <message>
      <source>清洁喷车底板非喷头安装区域</source>
      <translation>헤드 주변 캐리지 바닥 청소</translation>
    </message>
    <message>
      <source>清洁Y梁底面</source>
      <translation>Y 빔 밑면 청소</translation>
    </message>
    <message>
      <source>滚筒吸粉管道除粉</source>
      <translation>롤러 흡입 덕트 분진 제거</translation>
    </message>
    <message>
      <source>清洁墨站刮刀</source>
      <translation>잉크 스테이션 와이퍼 청소</translation>
    </message>
    <message>
      <source>清洁整平棍及整平棍刮刀表面</source>
      <translation>평탄화 롤러와 스크레이퍼 청소</translation>
    </message>
    <message>
      <source>更换初效过滤器</source>
      <translation>1차 필터 교체</translation>
    </message>
    <message>
      <source>X轴导轨上油</source>
      <translation>X축 레일 주유</translation>
    </message>
    <message>
      <source>Y轴导轨和电机丝杆上油</source>
      <translation>Y축 레일과 리드 스크루 주유</translation>
    </message>
    <message>
      <source>Z轴导轨和电机丝杆上油</source>
      <translation>Z축 레일과 리드 스크루 주유</translation>
    </message>
    <message>
      <source>当前维护循环</source>
      <translation>현재 유지보수 주기</translation>
    </message>
    <message>
      <source>维护是否完成?</source>
      <translation>유지보수를 완료했습니까?</translation>
    </message>
  </context>
  <context>
    <name>MaterialBottles</name>
    <message>
      <source>未读取</source>
      <translation>읽지 않음</translation>
    </message>
    <message>
      <source>放错位置</source>
      <translation>잘못된 위치</translation>
    </message>
    <message>
      <source>读卡器无响应</source>
      <translation>카드 리더 응답 없음</translation>
    </message>
    <message>
      <source>读卡器通讯中断</source>
      <translation>카드 리더 통신 끊김</translation>
    </message>
    <message>
      <source>未检测到卡片</source>
      <translation>카드 감지 안 됨</translation>
    </message>
    <message>
      <source>卡片密钥文件无效</source>
      <translation>카드 키 파일 무효</translation>
    </message>
    <message>
      <source>卡片认证失败</source>
      <translation>카드 인증 실패</translation>
    </message>
    <message>
      <source>空白卡片</source>
      <translation>빈 카드</translation>
    </message>
    <message>
      <source>卡片信息读取失败</source>
      <translation>카드 정보 읽기 실패</translation>
    </message>
    <message>
      <source>剩余重量无效(应为0至4600 g)</source>
      <translation>잔여 중량 무효 (0~4600 g이어야 함)</translation>
    </message>
    <message>
      <source>剩余重量读取失败</source>
      <translation>잔여 중량 읽기 실패</translation>
    </message>
    <message>
      <source>卡片写入失败</source>
      <translation>카드 쓰기 실패</translation>
    </message>
    <message>
      <source>卡片%1未写入的用量(应为%2 g)已保留：卡片不在机内</source>
      <translation>카드 %1: 기록되지 않은 사용량(%2 g이어야 함)을 보관 중: 카드가 프린터에 없음</translation>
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
      <translation>서포트 재료</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>모델 재료</translation>
    </message>
    <message>
      <source>未安装</source>
      <translation>설치 안 됨</translation>
    </message>
    <message>
      <source>缺失</source>
      <translation>없음</translation>
    </message>
    <message>
      <source>使用中</source>
      <translation>사용 중</translation>
    </message>
    <message>
      <source>已安装</source>
      <translation>설치됨</translation>
    </message>
    <message>
      <source>材料状态</source>
      <translation>재료 상태</translation>
    </message>
    <message>
      <source>型号</source>
      <translation>종류</translation>
    </message>
    <message>
      <source>过期日期</source>
      <translation>유효 기한</translation>
    </message>
    <message>
      <source>批号</source>
      <translation>로트</translation>
    </message>
    <message>
      <source>剩余比例</source>
      <translation>남은 비율</translation>
    </message>
    <message>
      <source>剩余重量</source>
      <translation>남은 무게</translation>
    </message>
    <message>
      <source>激活</source>
      <translation>활성화</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>닫기</translation>
    </message>
    <message>
      <source>未知</source>
      <translation>알 수 없음</translation>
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
      <translation>예</translation>
    </message>
    <message>
      <source>模型拷贝中，请稍后... ...</source>
      <translation>모델 복사 중, 잠시 기다리십시오... ...</translation>
    </message>
    <message>
      <source>否</source>
      <translation>아니요</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>알림</translation>
    </message>
    <message>
      <source>%p%</source>
      <translation>%p%</translation>
    </message>
    <message>
      <source>警告</source>
      <translation>경고</translation>
    </message>
    <message>
      <source>错误</source>
      <translation>오류</translation>
    </message>
  </context>
  <context>
    <name>NetForm</name>
    <message>
      <source>IP 地址错误</source>
      <translation>IP 주소가 잘못되었습니다</translation>
    </message>
    <message>
      <source>子网掩码错误</source>
      <translation>서브넷 마스크가 잘못되었습니다</translation>
    </message>
    <message>
      <source>网关错误</source>
      <translation>게이트웨이가 잘못되었습니다</translation>
    </message>
    <message>
      <source>网络配置</source>
      <translation>네트워크 설정</translation>
    </message>
    <message>
      <source>Auto</source>
      <translation>자동</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>설정</translation>
    </message>
    <message>
      <source>网卡未正常工作请检查网线是否正常连接，人工排查问题</source>
      <translation>네트워크 어댑터가 작동하지 않습니다. 케이블과 연결을 확인하십시오</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>저장됨</translation>
    </message>
    <message>
      <source>配置已取消</source>
      <translation>설정 취소됨</translation>
    </message>
    <message>
      <source>设置已记录，本机网络未更改</source>
      <translation>설정이 기록되었으며 이 기기의 네트워크는 변경되지 않았습니다</translation>
    </message>
  </context>
  <context>
    <name>PrintInfoForm</name>
    <message>
      <source>模型详情</source>
      <translation>모델 정보</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>인쇄할 모델을 선택하십시오</translation>
    </message>
    <message>
      <source>模型名称</source>
      <translation>모델 이름</translation>
    </message>
    <message>
      <source>打印时间</source>
      <translation>인쇄 시간</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>모델 재료</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>서포트 재료</translation>
    </message>
    <message>
      <source>打印机模式</source>
      <translation>인쇄 모드</translation>
    </message>
    <message>
      <source>估算层数</source>
      <translation>레이어 수</translation>
    </message>
    <message>
      <source>体积</source>
      <translation>크기</translation>
    </message>
  </context>
  <context>
    <name>PrintService</name>
    <message>
      <source>正在读取墨瓶卡片，读取完成后开始打印</source>
      <translation>병 카드를 읽는 중입니다. 읽기가 끝나면 인쇄가 시작됩니다</translation>
    </message>
    <message>
      <source>打印继续；打印记录、使用统计和日志将在磁盘有空间后写入，请删除不用的模型</source>
      <translation>인쇄는 계속됨; 인쇄 기록, 사용 통계, 로그는 디스크에 공간이 생기면 기록됨: 쓰지 않는 모델을 삭제하세요</translation>
    </message>
    <message>
      <source>使用统计未能保存，已保留在内存中，将再次保存</source>
      <translation>사용 통계를 저장하지 못함: 메모리에 보관되며 다시 저장됨</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取，请检查读卡器后开关一次墨盒门），打印未开始</source>
      <translation>병의 잔량을 알 수 없습니다(카드를 읽지 못함: 카드 리더를 점검한 후 잉크 박스 도어를 열었다 닫으십시오). 인쇄가 시작되지 않았습니다</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门</source>
      <translation>병의 잔량을 알 수 없어(카드를 읽지 못함) 왁스를 공급할 수 없습니다: 카드 리더를 점검한 후 잉크 박스 도어를 열었다 닫으십시오</translation>
    </message>
    <message>
      <source>请检查喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>헤드를 점검한 후 잉크 박스 도어를 열었다 닫으면 주입이 재개됩니다</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1/%2..(%3)</source>
      <translation> 슬라이스 중, 잠시 기다리십시오 %1/%2..(%3)</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，打印将在其结束后开始</source>
      <translation>기계를 %1이(가) 사용 중입니다. 끝나면 인쇄가 시작됩니다</translation>
    </message>
    <message>
      <source>切片程序切出 %1 层，本机可打印 %2 层（层厚 %3 mm），打印已中止</source>
      <translation>슬라이서가 %1층을 만들었으나 이 장비는 %2층까지 인쇄할 수 있습니다(층 두께 %3 mm). 인쇄가 중지되었습니다</translation>
    </message>
    <message>
      <source>切片程序已 %1 分钟没有切出新的层（等待第 %2 层）。是否继续等待？选“否”中止打印</source>
      <translation>슬라이서가 %1분 동안 새 층을 만들지 않았습니다(%2층 대기 중). 계속 기다리시겠습니까? 인쇄를 중지하려면 아니요를 선택하세요</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1.%2..(%3)</source>
      <translation> 슬라이스 중, 잠시 기다리십시오 %1.%2..(%3)</translation>
    </message>
    <message>
      <source>打印开始</source>
      <translation>인쇄 시작</translation>
    </message>
    <message>
      <source>打印服务未就绪，打印未开始</source>
      <translation>인쇄 서비스가 준비되지 않아 인쇄가 시작되지 않았습니다</translation>
    </message>
    <message>
      <source>上次打印的记录仍无法写入数据库，打印未开始</source>
      <translation>이전 인쇄 기록을 여전히 데이터베이스에 쓸 수 없어 인쇄를 시작하지 않음</translation>
    </message>
    <message>
      <source>崩溃</source>
      <translation>비정상 종료</translation>
    </message>
    <message>
      <source>打印记录已写入数据库</source>
      <translation>인쇄 기록을 데이터베이스에 씀</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，将在下次打印或启动时记录</source>
      <translation>인쇄 기록을 데이터베이스에 쓸 수 없음. 다음 인쇄 또는 시작 시 기록됨</translation>
    </message>
    <message>
      <source>磁盘已满，退出码%1</source>
      <translation>디스크 가득 참, 종료 코드 %1</translation>
    </message>
    <message>
      <source>退出码%1</source>
      <translation>종료 코드 %1</translation>
    </message>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>손상된 %1층을 이전 층으로 대체함</translation>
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
      <translation>인쇄 중에는 언어를 바꿀 수 없습니다. 인쇄가 끝난 후 다시 시도하십시오</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>설정</translation>
    </message>
    <message>
      <source>网络</source>
      <translation>네트워크</translation>
    </message>
    <message>
      <source>电子邮箱</source>
      <translation>이메일</translation>
    </message>
    <message>
      <source>语言</source>
      <translation>언어</translation>
    </message>
    <message>
      <source>中文</source>
      <translation>중국어</translation>
    </message>
    <message>
      <source>英语</source>
      <translation>영어</translation>
    </message>
    <message>
      <source>法语</source>
      <translation>프랑스어</translation>
    </message>
    <message>
      <source>土耳其语</source>
      <translation>터키어</translation>
    </message>
    <message>
      <source>韩语</source>
      <translation>한국어</translation>
    </message>
    <message>
      <source>即将重启?</source>
      <translation>지금 다시 시작하시겠습니까?</translation>
    </message>
    <message>
      <source>资源文件拷贝失败</source>
      <translation>언어 파일을 복사하지 못했습니다</translation>
    </message>
  </context>
  <context>
    <name>ToolForm</name>
    <message>
      <source>打印中不能关机,请在打印结束后再试</source>
      <translation>인쇄 중에는 전원을 끌 수 없습니다. 인쇄가 끝난 후 다시 시도하십시오</translation>
    </message>
    <message>
      <source>工具</source>
      <translation>도구</translation>
    </message>
    <message>
      <source>打印机信息</source>
      <translation>프린터 정보</translation>
    </message>
    <message>
      <source>客户使用情况</source>
      <translation>사용 현황</translation>
    </message>
    <message>
      <source>诊断</source>
      <translation>진단</translation>
    </message>
    <message>
      <source>操作人员维护</source>
      <translation>유지보수</translation>
    </message>
    <message>
      <source>保存日志</source>
      <translation>로그 저장</translation>
    </message>
    <message>
      <source>电源选项</source>
      <translation>전원</translation>
    </message>
    <message>
      <source>U盘更新</source>
      <translation>USB 업데이트</translation>
    </message>
    <message>
      <source>以下日志保存失败:</source>
      <translation>다음 로그를 저장하지 못했습니다:</translation>
    </message>
    <message>
      <source>打印中不能更新,请在打印结束后再试</source>
      <translation>인쇄 중에는 업데이트할 수 없습니다. 인쇄가 끝난 후 다시 시도하십시오</translation>
    </message>
    <message>
      <source>是否立即重启完成升级?</source>
      <translation>지금 다시 시작하여 업데이트를 완료하시겠습니까?</translation>
    </message>
    <message>
      <source>是否关机，请确认，如果进入关机流程，只能断电重启</source>
      <translation>종료하시겠습니까? 종료 후에는 전원을 껐다 켜야만 다시 시작됩니다</translation>
    </message>
    <message>
      <source>关机中,请稍后...</source>
      <translation>종료 중, 잠시 기다리십시오...</translation>
    </message>
    <message>
      <source>请关闭电源</source>
      <translation>전원을 끄십시오</translation>
    </message>
    <message>
      <source>日志已保存到U盘的 log 文件夹</source>
      <translation>로그를 USB 디스크의 &quot;log&quot; 폴더에 저장했습니다</translation>
    </message>
  </context>
  <context>
    <name>UserInfoForm</name>
    <message>
      <source>客户使用情况</source>
      <translation>사용 현황</translation>
    </message>
    <message>
      <source>打印机总时间</source>
      <translation>프린터 총 시간</translation>
    </message>
    <message>
      <source>打印总时间</source>
      <translation>총 인쇄 시간</translation>
    </message>
    <message>
      <source>连续运行时间</source>
      <translation>연속 가동 시간</translation>
    </message>
    <message>
      <source>使用总结构材料</source>
      <translation>모델 왁스 사용량</translation>
    </message>
    <message>
      <source>使用总支撑材料</source>
      <translation>서포트 왁스 사용량</translation>
    </message>
    <message>
      <source>图层已打印</source>
      <translation>인쇄된 레이어</translation>
    </message>
  </context>
  <context>
    <name>WarningForm</name>
    <message>
      <source>错误代码</source>
      <translation>오류 코드</translation>
    </message>
    <message>
      <source>事件内容</source>
      <translation>이벤트</translation>
    </message>
  </context>
  <context>
    <name>DraloControl</name>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>손상된 %1층을 이전 층으로 대체함</translation>
    </message>
  </context>
  <context>
    <name>DamagedFiles</name>
    <message>
      <source>不是普通文件</source>
      <translation>일반 파일이 아님</translation>
    </message>
    <message>
      <source>校验值不符：标记写到一半时被中断</source>
      <translation>검사 값 불일치: 표시를 쓰는 도중 중단됨</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>파일이 비어 있음</translation>
    </message>
    <message>
      <source>不是有效的 JSON：%1（第 %2 字节，共 %3 字节）</source>
      <translation>올바른 JSON이 아님: %1 (%3바이트 중 %2바이트)</translation>
    </message>
    <message>
      <source>无法打开：%1</source>
      <translation>열 수 없음: %1</translation>
    </message>
    <message>
      <source>是 JSON 数组，不是对象</source>
      <translation>JSON 객체가 아닌 배열</translation>
    </message>
    <message>
      <source>超过温控文件的 %1 字节</source>
      <translation>프로파일 파일의 %1바이트보다 김</translation>
    </message>
    <message>
      <source>%1 字节，温控文件应为 %2 字节</source>
      <translation>%1바이트, 프로파일 파일은 %2바이트</translation>
    </message>
    <message>
      <source>格式标记不是 %1</source>
      <translation>형식 표시가 %1이(가) 아님</translation>
    </message>
    <message>
      <source>%1 的值为 %2</source>
      <translation>%1 값이 %2</translation>
    </message>
    <message>
      <source>%1，不是数字；已从 0 重新计数</source>
      <translation>%1, 숫자가 아님. 0부터 다시 셈</translation>
    </message>
    <message>
      <source>任务 %1 没有 yyyy-MM-dd 格式的日期；显示为今天已完成</source>
      <translation>작업 %1에 yyyy-MM-dd 날짜가 없음. 오늘 완료로 표시</translation>
    </message>
    <message>
      <source>快速检查：%1</source>
      <translation>빠른 검사: %1</translation>
    </message>
    <message>
      <source>链接指向不存在的文件：%1</source>
      <translation>존재하지 않는 파일에 대한 링크: %1</translation>
    </message>
    <message>
      <source>全是零字节（共 %1 字节）</source>
      <translation>0 바이트로만 채워짐 (%1 바이트)</translation>
    </message>
    <message>
      <source>文件过大（%1 字节），不是打印机的设置文件</source>
      <translation>파일이 너무 큼 (%1 바이트), 프린터 설정 파일이 아님</translation>
    </message>
    <message>
      <source>是一个文件夹，不是文件</source>
      <translation>파일이 아니라 폴더임</translation>
    </message>
    <message>
      <source>对象未结束</source>
      <translation>객체가 끝나지 않음</translation>
    </message>
    <message>
      <source>缺少名称分隔符</source>
      <translation>이름 구분자 없음</translation>
    </message>
    <message>
      <source>数组未结束</source>
      <translation>배열이 끝나지 않음</translation>
    </message>
    <message>
      <source>缺少值分隔符</source>
      <translation>값 구분자 없음</translation>
    </message>
    <message>
      <source>非法值</source>
      <translation>잘못된 값</translation>
    </message>
    <message>
      <source>以数字结束</source>
      <translation>숫자로 잘못 끝남</translation>
    </message>
    <message>
      <source>非法数字</source>
      <translation>잘못된 숫자</translation>
    </message>
    <message>
      <source>非法转义序列</source>
      <translation>잘못된 이스케이프 시퀀스</translation>
    </message>
    <message>
      <source>非法 UTF-8 字符串</source>
      <translation>잘못된 UTF-8 문자열</translation>
    </message>
    <message>
      <source>字符串未结束</source>
      <translation>문자열이 끝나지 않음</translation>
    </message>
    <message>
      <source>逗号后缺少对象</source>
      <translation>쉼표 뒤에 객체 없음</translation>
    </message>
    <message>
      <source>嵌套过深</source>
      <translation>중첩이 너무 깊음</translation>
    </message>
    <message>
      <source>文档过大</source>
      <translation>문서가 너무 큼</translation>
    </message>
    <message>
      <source>文档末尾有多余内容</source>
      <translation>문서 끝에 불필요한 내용</translation>
    </message>
    <message>
      <source>不是对象</source>
      <translation>객체가 아님</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是整数克数</source>
      <translation>&quot;%1&quot;은(는) 정수 그램 값이 아님</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是列表</source>
      <translation>&quot;%1&quot;은(는) 목록이 아님</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 含有不是整数克数的值</source>
      <translation>&quot;%1&quot;에 정수 그램이 아닌 값이 있음</translation>
    </message>
    <message>
      <source>卡 %1 的预订：%2</source>
      <translation>카드 %1의 예약: %2</translation>
    </message>
    <message>
      <source>空文件</source>
      <translation>빈 파일</translation>
    </message>
    <message>
      <source>不是打印机的数据库：既无 PrintQueue 也无 PrintHistory</source>
      <translation>프린터의 데이터베이스가 아님: PrintQueue도 PrintHistory도 없음</translation>
    </message>
  </context>
  <context>
    <name>ConfigTypes</name>
    <message>
      <source>“%1” 为 %2，本机读作 0</source>
      <translation>“%1” 값 %2은(는) 이 프린터에서 0으로 읽힙니다</translation>
    </message>
    <message>
      <source>数字</source>
      <translation>숫자</translation>
    </message>
    <message>
      <source>整数</source>
      <translation>정수</translation>
    </message>
    <message>
      <source>文字</source>
      <translation>텍스트</translation>
    </message>
    <message>
      <source>true 或 false</source>
      <translation>true 또는 false</translation>
    </message>
    <message>
      <source>对象</source>
      <translation>객체</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应为%3</source>
      <translation>“%1” 값이 %2입니다. 필요한 형식: %3</translation>
    </message>
    <message>
      <source>；</source>
      <translation>; </translation>
    </message>
    <message>
      <source>“%1” 为 %2，会关闭本机的安全检查，应大于 0</source>
      <translation>“%1” 값 %2은(는) 이 장비의 안전 검사를 끕니다. 0보다 커야 합니다</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应不小于 %3</source>
      <translation>“%1” 값 %2, %3 이상이어야 합니다</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应在 %3 至 %4 之间</source>
      <translation>“%1” 값 %2, %3~%4 사이여야 합니다</translation>
    </message>
    <message>
      <source>空</source>
      <translation>비어 있음</translation>
    </message>
  </context>
  <context>
    <name>JsonConfig</name>
    <message>
      <source>文件不存在</source>
      <translation>파일이 없습니다</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>손상됨: %1</translation>
    </message>
    <message>
      <source>已损坏：%1，已另存为 %2</source>
      <translation>손상됨: %1, %2(으)로 보관됨</translation>
    </message>
    <message>
      <source>；从 0 重新计数</source>
      <translation>; 0부터 다시 집계</translation>
    </message>
  </context>
  <context>
    <name>TempCtl</name>
    <message>
      <source>文件不存在</source>
      <translation>파일이 없습니다</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>손상됨: %1</translation>
    </message>
  </context>
  <context>
    <name>MachineFiles</name>
    <message>
      <source>“NozzleFullValue” 缺少 %1</source>
      <translation>“NozzleFullValue”에 %1 없음</translation>
    </message>
    <message>
      <source>不能打印：文件 %1 无法使用（%2）</source>
      <translation>인쇄할 수 없음: 파일 %1을(를) 사용할 수 없습니다 (%2)</translation>
    </message>
  </context>
  <context>
    <name>PrintParamsCheck</name>
    <message>
      <source>每遍打印前的等待 waitXTimeout=%1 ms 超出本机范围（0 至 %2 ms）</source>
      <translation>각 패스 전 대기 waitXTimeout=%1 ms가 이 기계의 범위(0 ~ %2 ms)를 벗어났습니다</translation>
    </message>
    <message>
      <source>打印参数 %1 缺失或不是数字</source>
      <translation>인쇄 매개변수 %1이(가) 없거나 숫자가 아닙니다</translation>
    </message>
    <message>
      <source>分辨率 %1=%2 超出本机范围（1 至 %3 dpi）</source>
      <translation>해상도 %1=%2이(가) 이 장비의 범위(1~%3 dpi)를 벗어났습니다</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 不是可打印的层厚</source>
      <translation>층 두께 layerHeight=%1 mm는 인쇄할 수 없습니다</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1：模型没有可打印的层</source>
      <translation>층 수 layerCnt=%1: 모델에 인쇄할 층이 없습니다</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 超出本机可打印的 %2 层（层厚 %3 mm，Z 行程 %4 mm）</source>
      <translation>층 수 layerCnt=%1이(가) 이 장비가 인쇄할 수 있는 %2층을 초과합니다(층 두께 %3 mm, Z 이동 거리 %4 mm)</translation>
    </message>
    <message>
      <source>打印遍数 passCnt=%1 超出本机范围（%2 至 %3）</source>
      <translation>패스 수 passCnt=%1이(가) 이 장비의 범위(%2~%3)를 벗어났습니다</translation>
    </message>
    <message>
      <source>图像尺寸 %1=%2 不是可打印的尺寸</source>
      <translation>이미지 크기 %1=%2는 인쇄할 수 없습니다</translation>
    </message>
    <message>
      <source>图像行数 pixelsY=%1 超过 %2 遍打印的 %3 行</source>
      <translation>이미지 행 pixelsY=%1이(가) %2회 패스로 인쇄되는 %3행을 초과합니다</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）不是可打印的层尺寸</source>
      <translation>%1 x %2 픽셀(pixelsX, pixelsY)은 인쇄할 수 있는 층 크기가 아닙니다</translation>
    </message>
    <message>
      <source>图像宽度 %1 像素（pixelsX 加两侧 extraBlankPixel）在 %2 dpi 下为 %3 mm，超出平台的 %4 mm</source>
      <translation>%2 dpi에서 이미지 폭 %1픽셀(pixelsX와 양쪽 extraBlankPixel)은 %3 mm로, 플랫폼의 %4 mm를 초과합니다</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）的层图像超过 %3 MiB</source>
      <translation>%1 x %2 픽셀(pixelsX, pixelsY)의 층 이미지가 %3 MiB를 초과합니다</translation>
    </message>
    <message>
      <source>打印参数无法读取</source>
      <translation>인쇄 매개변수를 읽을 수 없습니다</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”是一个节：打印参数只能写在顶层</source>
      <translation>인쇄 매개변수 %1번째 줄 “%2”은(는) 섹션입니다: 인쇄 매개변수는 최상위에만 쓸 수 있습니다</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”重复了第 %3 行的键</source>
      <translation>인쇄 매개변수 %1번째 줄 “%2”이(가) %3번째 줄의 키를 반복합니다</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的键含有字母、数字和 _ 以外的字符（转义）</source>
      <translation>인쇄 매개변수 %1번째 줄 “%2”의 키에 문자, 숫자, _ 이외의 문자(이스케이프)가 있습니다</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的值含有转义、引号、逗号、分号或控制字符</source>
      <translation>인쇄 매개변수 %1번째 줄 “%2”의 값에 이스케이프, 따옴표, 쉼표, 세미콜론 또는 제어 문자가 있습니다</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”不是“键=值”</source>
      <translation>인쇄 매개변수 %1번째 줄 “%2”은(는) “키=값”이 아닙니다</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 超出 Z 行程 %2 mm</source>
      <translation>레이어 두께 layerHeight=%1 mm가 Z 행程 %2 mm를 초과합니다</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 不是整数</source>
      <translation>레이어 수 layerCnt=%1은(는) 정수가 아닙니다</translation>
    </message>
    <message>
      <source>模型尺寸 %1=%2 mm 超出本机范围（0 至 %3 mm）</source>
      <translation>모델 크기 %1=%2 mm가 이 장비의 범위(0~%3 mm)를 벗어납니다</translation>
    </message>
  </context>
  <context>
    <name>MachineActionLock</name>
    <message>
      <source>远程客户端 %1</source>
      <translation>원격 클라이언트 %1</translation>
    </message>
    <message>
      <source>打印任务 %1</source>
      <translation>인쇄 작업 %1</translation>
    </message>
    <message>
      <source>诊断页面的测试</source>
      <translation>진단 페이지의 테스트</translation>
    </message>
  </context>
</TS>
