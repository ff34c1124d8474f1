<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="tr_TR" sourcelanguage="zh_CN">
  <context>
    <name>AddFileForm</name>
    <message>
      <source>打印队列</source>
      <translation>Baskı kuyruğu</translation>
    </message>
    <message>
      <source>以下文件未能加入打印队列：%1</source>
      <translation>Bu dosyalar baskı kuyruğuna eklenemedi: %1</translation>
    </message>
    <message>
      <source>打印参数超出本机范围：%1</source>
      <translation>Baskı parametreleri bu yazıcının sınırlarını aşıyor: %1</translation>
    </message>
    <message>
      <source>文件名过长（最多 %1 字节）：%2</source>
      <translation>Dosya adı çok uzun (en fazla %1 bayt): %2</translation>
    </message>
    <message>
      <source>磁盘已满，以下文件未能加入打印队列：%1</source>
      <translation>Disk dolu. Bu dosyalar baskı kuyruğuna eklenemedi: %1</translation>
    </message>
  </context>
  <context>
    <name>BackgroundService</name>
    <message>
      <source>所有电路升级完成,请断电重启</source>
      <translation>Tüm kartlar güncellendi; yazıcıyı kapatıp yeniden açın</translation>
    </message>
    <message>
      <source>不是普通文件</source>
      <translation>normal bir dosya değil</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>dosya boş</translation>
    </message>
    <message>
      <source>文件大于4 MiB</source>
      <translation>dosya 4 MiB&apos;tan büyük</translation>
    </message>
    <message>
      <source>文件读取错误</source>
      <translation>dosya okuma hatası</translation>
    </message>
    <message>
      <source>%1#电路板固件文件%2被拒绝(%3)，已改名为%4</source>
      <translation>%1# kart yazılım dosyası %2 reddedildi (%3), adı %4 olarak değiştirildi</translation>
    </message>
    <message>
      <source>准备升级，请稍后</source>
      <translation>Güncelleme hazırlanıyor, lütfen bekleyin</translation>
    </message>
    <message>
      <source>模式切换错误，升级失败(%1!=%2)</source>
      <translation>Mod değiştirme hatası, güncelleme başarısız (%1!=%2)</translation>
    </message>
    <message>
      <source>升级模式切换错误，升级失败,请断电重启(%1 != %2)</source>
      <translation>Güncelleme moduna geçiş hatası, güncelleme başarısız; yazıcıyı kapatıp yeniden açın (%1 != %2)</translation>
    </message>
    <message>
      <source>数据发送错误，升级失败重启后将重新升级</source>
      <translation>Veri gönderme hatası, güncelleme başarısız; yeniden başlatmadan sonra tekrar yapılacak</translation>
    </message>
    <message>
      <source>%1#电路板升级中</source>
      <translation>%1# kart güncelleniyor </translation>
    </message>
    <message>
      <source>设置喷头参数异常，请重启</source>
      <translation>Kafa parametreleri ayarlanamadı, lütfen yeniden başlatın</translation>
    </message>
    <message>
      <source>检测到喷头异常(%1)，请尝试断电重启(检查 喷头控制板连接)</source>
      <translation>Kafa arızası algılandı (%1): yazıcıyı kapatıp yeniden açın (kafa kartı bağlantılarını kontrol edin)</translation>
    </message>
    <message>
      <source>：%1#喷头%2加注%3次后液位未上升(%4)，已停止加注</source>
      <translation>: %1. kafa %2 %3 kez dolduruldu, seviye yükselmedi (%4), doldurma durduruldu</translation>
    </message>
    <message>
      <source>。请检查该喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>. Kafayı kontrol edin, ardından doldurmaya devam etmek için mürekkep kutusu kapağını açıp kapatın</translation>
    </message>
    <message>
      <source>%1#喷头%2 %3/%4</source>
      <translation>%1. kafa %2 %3/%4</translation>
    </message>
    <message>
      <source>结构墨</source>
      <translation>model mumu</translation>
    </message>
    <message>
      <source>支撑墨</source>
      <translation>destek mumu</translation>
    </message>
    <message>
      <source>喷头电压未设置：文件 %1 无法使用（%2）</source>
      <translation>Kafa gerilimleri ayarlanmadı: %1 dosyası kullanılamıyor (%2)</translation>
    </message>
    <message>
      <source>喷头波形电压设置失败（%1 V / %2 V / %3 V），请重启</source>
      <translation>Kafa dalga biçimi gerilimleri ayarlanamadı (%1 V / %2 V / %3 V); yazıcıyı yeniden başlatın</translation>
    </message>
    <message>
      <source>机器总线适配器(USB-CAN)无应答：请检查适配器是否插好、机器是否通电</source>
      <translation>Makine veri yolu adaptörü (USB-CAN) yanıt vermiyor: takılı olduğunu ve makinenin açık olduğunu kontrol edin</translation>
    </message>
    <message>
      <source>这些节点无应答：请检查机器总线的连线和节点的电源</source>
      <translation>Bu düğümler yanıt vermiyor: makine veri yolu kablolarını ve düğümlerin beslemesini kontrol edin</translation>
    </message>
  </context>
  <context>
    <name>DebugForm</name>
    <message>
      <source>诊断</source>
      <translation>Tanılama</translation>
    </message>
    <message>
      <source>循环挤蜡</source>
      <translation>Mum boşaltma</translation>
    </message>
    <message>
      <source>拉墨站测试</source>
      <translation>İstasyon testi</translation>
    </message>
    <message>
      <source>打点</source>
      <translation>Nokta testi</translation>
    </message>
    <message>
      <source>机器处于非空闲状态(打印/暂停)，无法进行此流程</source>
      <translation>Yazıcı boşta değil (baskı/duraklatma); bu işlem şimdi yapılamaz</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，无法进行此流程</source>
      <translation>Makine %1 tarafından kullanılıyor; bu işlem şimdi yapılamaz</translation>
    </message>
    <message>
      <source>请确认喷头下方没有异物，否则将损坏喷头，Z轴即将上下运动？</source>
      <translation>Kafaların altında bir şey olmadığından emin olun, yoksa kafalar zarar görür. Z ekseni şimdi inip kalkacak. Devam edilsin mi?</translation>
    </message>
    <message>
      <source>Z 轴运动中，请注意观察</source>
      <translation>Z ekseni hareket ediyor, lütfen izleyin</translation>
    </message>
    <message>
      <source>喷头下方是否放置容器，即将开始挤蜡？</source>
      <translation>Kafaların altında kap var mı? Mum boşaltma başlayacak. Devam edilsin mi?</translation>
    </message>
    <message>
      <source>是否取消挤蜡？</source>
      <translation>Mum boşaltma iptal edilsin mi?</translation>
    </message>
    <message>
      <source>请稍后，挤蜡即将完成</source>
      <translation>Lütfen bekleyin, mum boşaltma bitiyor</translation>
    </message>
    <message>
      <source>挤蜡完成</source>
      <translation>Mum boşaltma bitti</translation>
    </message>
    <message>
      <source>墨站是否正确放置，运动范围内是否清洁</source>
      <translation>Mürekkep istasyonu yerinde ve yolu açık mı?</translation>
    </message>
    <message>
      <source>请稍后，准备中...</source>
      <translation>Lütfen bekleyin, hazırlanıyor...</translation>
    </message>
    <message>
      <source>X轴错误(%1)</source>
      <translation>X ekseni hatası (%1)</translation>
    </message>
    <message>
      <source>关闭弹窗后完成测试</source>
      <translation>Testi bitirmek için bu mesajı kapatın</translation>
    </message>
    <message>
      <source>请稍后，测试即将完成</source>
      <translation>Lütfen bekleyin, test bitiyor</translation>
    </message>
    <message>
      <source>测试完成(%1)</source>
      <translation>Test bitti (%1)</translation>
    </message>
    <message>
      <source>测试时注意人工观察是否异常，Z轴即将回零进行0~145000往复运动？</source>
      <translation>Test sırasında makineyi izleyin. Z ekseni sıfıra dönüp 0 ile 145000 arasında gidip gelecek. Devam edilsin mi?</translation>
    </message>
    <message>
      <source>是否运动测试？</source>
      <translation>Hareket testi yapılsın mı?</translation>
    </message>
    <message>
      <source>请稍后，运动测试即将完成</source>
      <translation>Lütfen bekleyin, hareket testi bitiyor</translation>
    </message>
    <message>
      <source>测试完成，请拷贝日志查看测试次数</source>
      <translation>Test bitti; tekrar sayısı için günlükleri kaydedin</translation>
    </message>
  </context>
  <context>
    <name>EmailForm</name>
    <message>
      <source>电子邮箱通知</source>
      <translation>E-posta bildirimleri</translation>
    </message>
    <message>
      <source>蜡材容量</source>
      <translation>Mum seviyesi</translation>
    </message>
    <message>
      <source>设备维护</source>
      <translation>Bakım</translation>
    </message>
    <message>
      <source>打印开始/停止</source>
      <translation>Baskı başla/dur</translation>
    </message>
    <message>
      <source>设备异常</source>
      <translation>Makine arızası</translation>
    </message>
    <message>
      <source>重置</source>
      <translation>Sıfırla</translation>
    </message>
    <message>
      <source>应用</source>
      <translation>Uygula</translation>
    </message>
    <message>
      <source>保存失败</source>
      <translation>Kaydedilemedi</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>Kaydedildi</translation>
    </message>
    <message>
      <source>Host</source>
      <translation>Sunucu</translation>
    </message>
    <message>
      <source>From</source>
      <translation>Gönderen</translation>
    </message>
    <message>
      <source>Password</source>
      <translation>Parola</translation>
    </message>
    <message>
      <source>测试邮件已发出，请在收件邮箱中查收</source>
      <translation>Deneme e-postası gönderildi: gelen kutusuna bakın</translation>
    </message>
    <message>
      <source>测试邮件未能发出：请检查邮件服务器、发件人、密码和SSL设置后再试</source>
      <translation>Deneme e-postası gönderilemedi: posta sunucusunu, göndereni, parolayı ve SSL ayarını kontrol edip yeniden deneyin</translation>
    </message>
  </context>
  <context>
    <name>EventHandler</name>
    <message>
      <source>文件无法写入：%1</source>
      <translation>Dosya yazılamıyor: %1</translation>
    </message>
    <message>
      <source>磁盘已满，无法写入：%1</source>
      <translation>Disk dolu, yazılamıyor: %1</translation>
    </message>
    <message>
      <source>success</source>
      <translation>başarılı</translation>
    </message>
    <message>
      <source>喷头%1液位异常，请断电重启</source>
      <translation>Kafa %1 seviye arızası: kapatıp yeniden açın</translation>
    </message>
    <message>
      <source>CAN 异常-%1 </source>
      <translation>Makine veri yolu (CAN) arızası, yanıt vermeyen düğümler: %1 </translation>
    </message>
    <message>
      <source>更新第%1个墨瓶</source>
      <translation>%1. şişenin kartı okunuyor</translation>
    </message>
    <message>
      <source>墨瓶%1放错位置</source>
      <translation>Şişe %1 yanlış yerde</translation>
    </message>
    <message>
      <source>卡片读取失败%1</source>
      <translation>Kart okunamadı %1</translation>
    </message>
    <message>
      <source>卡片写入失败%1</source>
      <translation>Karta yazılamadı %1</translation>
    </message>
    <message>
      <source>整平棍异常 当前转速%1</source>
      <translation>Tesviye silindiri arızası, hız %1</translation>
    </message>
    <message>
      <source>请关闭墨箱门，否则无法供墨</source>
      <translation>Mürekkep kutusu kapağını kapatın, yoksa mum verilemez</translation>
    </message>
    <message>
      <source>墨栈光电状态异常</source>
      <translation>Mürekkep istasyonu sensör arızası</translation>
    </message>
    <message>
      <source>气压恢复中(%1,%2,%3)</source>
      <translation>Hava basıncı düzeliyor (%1,%2,%3)</translation>
    </message>
    <message>
      <source>此模型(%1)不适用于当前机器(%2),是否继续打印</source>
      <translation>Bu model (%1) bu yazıcı (%2) için değil. Yine de basılsın mı?</translation>
    </message>
    <message>
      <source>请稍后，加热中(保温-&gt;打印)</source>
      <translation>Lütfen bekleyin, ısıtılıyor (bekleme -&gt; baskı)</translation>
    </message>
    <message>
      <source>整平棍转速异常</source>
      <translation>Tesviye silindiri hız arızası</translation>
    </message>
    <message>
      <source>停止打印</source>
      <translation>Baskı durduruldu</translation>
    </message>
    <message>
      <source>打印超时</source>
      <translation>Baskı zaman aşımı</translation>
    </message>
    <message>
      <source>COM%1串口打开失败，请重启</source>
      <translation>COM%1 seri portu açılamadı, lütfen yeniden başlatın</translation>
    </message>
    <message>
      <source>配置文件丢失</source>
      <translation>Yapılandırma dosyası eksik</translation>
    </message>
    <message>
      <source>打印完成</source>
      <translation>Baskı tamamlandı</translation>
    </message>
    <message>
      <source>打印失败</source>
      <translation>Baskı başarısız</translation>
    </message>
    <message>
      <source>结构墨瓶空</source>
      <translation>Model mumu şişesi boş</translation>
    </message>
    <message>
      <source>支撑墨瓶空</source>
      <translation>Destek mumu şişesi boş</translation>
    </message>
    <message>
      <source>未检测到升级文件</source>
      <translation>Güncelleme dosyası bulunamadı</translation>
    </message>
    <message>
      <source>X 轴停止运动超时</source>
      <translation>X ekseni zamanında durmadı</translation>
    </message>
    <message>
      <source>Y 轴停止运动超时</source>
      <translation>Y ekseni zamanında durmadı</translation>
    </message>
    <message>
      <source>Z 轴停止运动超时</source>
      <translation>Z ekseni zamanında durmadı</translation>
    </message>
    <message>
      <source>支撑墨管温度1</source>
      <translation>Destek mumu hattı sıcaklığı 1</translation>
    </message>
    <message>
      <source>支撑墨管温度2</source>
      <translation>Destek mumu hattı sıcaklığı 2</translation>
    </message>
    <message>
      <source>支撑墨管温度3</source>
      <translation>Destek mumu hattı sıcaklığı 3</translation>
    </message>
    <message>
      <source>结构墨管温度1</source>
      <translation>Model mumu hattı sıcaklığı 1</translation>
    </message>
    <message>
      <source>结构墨管温度2</source>
      <translation>Model mumu hattı sıcaklığı 2</translation>
    </message>
    <message>
      <source>结构墨管温度3</source>
      <translation>Model mumu hattı sıcaklığı 3</translation>
    </message>
    <message>
      <source>结构阀岛温度1</source>
      <translation>Model valf bloğu sıcaklığı 1</translation>
    </message>
    <message>
      <source>结构阀岛温度2</source>
      <translation>Model valf bloğu sıcaklığı 2</translation>
    </message>
    <message>
      <source>结构料桶温度1</source>
      <translation>Model mumu tankı sıcaklığı 1</translation>
    </message>
    <message>
      <source>结构料桶温度2</source>
      <translation>Model mumu tankı sıcaklığı 2</translation>
    </message>
    <message>
      <source>结构墨管输出控制阀温度</source>
      <translation>Model mumu hattı çıkış valfi sıcaklığı</translation>
    </message>
    <message>
      <source>支撑阀岛温度1</source>
      <translation>Destek valf bloğu sıcaklığı 1</translation>
    </message>
    <message>
      <source>支撑阀岛温度2</source>
      <translation>Destek valf bloğu sıcaklığı 2</translation>
    </message>
    <message>
      <source>支撑料桶温度1</source>
      <translation>Destek mumu tankı sıcaklığı 1</translation>
    </message>
    <message>
      <source>支撑料桶温度2</source>
      <translation>Destek mumu tankı sıcaklığı 2</translation>
    </message>
    <message>
      <source>支撑墨管输出控制阀温度</source>
      <translation>Destek mumu hattı çıkış valfi sıcaklığı</translation>
    </message>
    <message>
      <source>喷头黄铜温度1</source>
      <translation>Kafa pirinç sıcaklığı 1</translation>
    </message>
    <message>
      <source>喷头黄铜温度2</source>
      <translation>Kafa pirinç sıcaklığı 2</translation>
    </message>
    <message>
      <source>喷头黄铜温度3</source>
      <translation>Kafa pirinç sıcaklığı 3</translation>
    </message>
    <message>
      <source>整平辊温度</source>
      <translation>Tesviye silindiri sıcaklığı</translation>
    </message>
    <message>
      <source>整平刮刀温度</source>
      <translation>Tesviye sıyırıcısı sıcaklığı</translation>
    </message>
    <message>
      <source>整平腔废墨出口温度</source>
      <translation>Tesviye haznesi atık çıkışı sıcaklığı</translation>
    </message>
    <message>
      <source>废墨管温度</source>
      <translation>Atık hattı sıcaklığı</translation>
    </message>
    <message>
      <source>喷头温度1</source>
      <translation>Kafa sıcaklığı 1</translation>
    </message>
    <message>
      <source>喷头温度2</source>
      <translation>Kafa sıcaklığı 2</translation>
    </message>
    <message>
      <source>喷头温度3</source>
      <translation>Kafa sıcaklığı 3</translation>
    </message>
    <message>
      <source>结构阀岛供墨失败</source>
      <translation>Model valf bloğu beslenemedi</translation>
    </message>
    <message>
      <source>支撑阀岛供墨失败</source>
      <translation>Destek valf bloğu beslenemedi</translation>
    </message>
    <message>
      <source>喷头供墨异常</source>
      <translation>Kafa mum besleme arızası</translation>
    </message>
    <message>
      <source>日常维护项目已过期,请打开维护页面查询!</source>
      <translation>Rutin bakım gecikti; bakım sayfasına bakın!</translation>
    </message>
    <message>
      <source>该事件未发生</source>
      <translation>Bu olay hiç oluşmadı</translation>
    </message>
    <message>
      <source>首次发生时间: </source>
      <translation>İlk oluşma: </translation>
    </message>
    <message>
      <source>发生次数: %1</source>
      <translation>Oluşma sayısı: %1</translation>
    </message>
    <message>
      <source>事件: %1</source>
      <translation>Olay: %1</translation>
    </message>
    <message>
      <source> (当前值%1&gt;设定值%2) </source>
      <translation> (değer %1 &gt; ayar %2) </translation>
    </message>
    <message>
      <source> (当前值%1&lt;设定值%2) </source>
      <translation> (değer %1 &lt; ayar %2) </translation>
    </message>
    <message>
      <source>切片程序已结束(%1)，第%2层没有切片数据</source>
      <translation>Dilimleyici sona erdi (%1); %2. katmanın dilim verisi yok</translation>
    </message>
    <message>
      <source>打印任务标记无法写入，断电后本次打印无法记录</source>
      <translation>Baskı işi işareti yazılamıyor: elektrik kesintisinden sonra bu baskı kaydedilemez</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，正在重试</source>
      <translation>Baskı kaydı veritabanına yazılamıyor, yeniden deneniyor</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，已用第%2层代替</source>
      <translation>%1. katmanın dilim verisi hasarlı, yerine %2. katman basıldı</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，无法打印</source>
      <translation>%1. katmanın dilim verisi hasarlı, basılamıyor</translation>
    </message>
  </context>
  <context>
    <name>FileForm</name>
    <message>
      <source>打印队列</source>
      <translation>Baskı kuyruğu</translation>
    </message>
    <message>
      <source>文件拷贝中</source>
      <translation>Dosyalar kopyalanıyor</translation>
    </message>
    <message>
      <source>从 %1 到 %2</source>
      <translation>%1 → %2</translation>
    </message>
    <message>
      <source>正在打印的模型不能删除：%1</source>
      <translation>Basılmakta olan model silinemez: %1</translation>
    </message>
  </context>
  <context>
    <name>HomeForm</name>
    <message>
      <source>暂停中... ...</source>
      <translation>Duraklatıldı... ...</translation>
    </message>
    <message>
      <source>上一个打印任务正在结束，请稍后再开始</source>
      <translation>Son baskı işi hâlâ bitiyor; birazdan yeniden başlatın</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，请稍后再开始</source>
      <translation>Makine %1 tarafından kullanılıyor; o bitince yeniden başlatın</translation>
    </message>
    <message>
      <source>模型 %1 不能在本机打印：%2</source>
      <translation>%1 modeli bu makinede basılamaz: %2</translation>
    </message>
    <message>
      <source>预热中... ...</source>
      <translation>Ön ısıtma... ...</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>Basılacak bir model seçin</translation>
    </message>
    <message>
      <source>剩余时间</source>
      <translation>Kalan süre</translation>
    </message>
    <message>
      <source>开始打印时间</source>
      <translation>Başlangıç</translation>
    </message>
    <message>
      <source>预计完成时间</source>
      <translation>Tahmini bitiş</translation>
    </message>
    <message>
      <source>进       度</source>
      <translation>İlerleme</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>Destek malzemesi</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Model malzemesi</translation>
    </message>
    <message>
      <source>打印中... ...</source>
      <translation>Basılıyor... ...</translation>
    </message>
    <message>
      <source>保温中... ...</source>
      <translation>Sıcak tutuluyor... ...</translation>
    </message>
    <message>
      <source>请移动到 非系统磁盘</source>
      <translation>Sistem diski dışında bir diske taşıyın</translation>
    </message>
    <message>
      <source>磁盘总容量%1G，可用空间%2G，空间不足，请删除旧模型</source>
      <translation>Disk %1G, boş %2G: yer yetersiz, lütfen eski modelleri silin</translation>
    </message>
    <message>
      <source>平台未放好</source>
      <translation>Tabla yerinde değil</translation>
    </message>
    <message>
      <source>平台是否为空?</source>
      <translation>Tabla boş mu?</translation>
    </message>
    <message>
      <source>清空废料箱</source>
      <translation>Atık kutusunu boşaltın</translation>
    </message>
    <message>
      <source>切片失败</source>
      <translation>Dilimleme başarısız</translation>
    </message>
    <message>
      <source>是否中止打印</source>
      <translation>Baskı durdurulsun mu?</translation>
    </message>
    <message>
      <source>模型 %1 的打印参数无法读取，不能打印</source>
      <translation>%1 modelinin baskı parametreleri okunamıyor; basılamaz</translation>
    </message>
    <message>
      <source>正在打印，模型 %1 不能开始</source>
      <translation>Baskı sürüyor; %1 modeli başlatılamaz</translation>
    </message>
    <message>
      <source>磁盘已满，模型 %1 的打印参数无法写入，不能打印</source>
      <translation>Disk dolu: %1 modelinin baskı parametreleri yazılamıyor, basılamaz</translation>
    </message>
  </context>
  <context>
    <name>MachineForm</name>
    <message>
      <source>打印机型号</source>
      <translation>Yazıcı modeli</translation>
    </message>
    <message>
      <source>固件版本</source>
      <translation>Firmware sürümü</translation>
    </message>
    <message>
      <source>固件更新时间</source>
      <translation>Son güncelleme</translation>
    </message>
    <message>
      <source>设备序列号</source>
      <translation>Seri numarası</translation>
    </message>
    <message>
      <source>MAC地址</source>
      <translation>MAC adresi</translation>
    </message>
    <message>
      <source>Tolm版本</source>
      <translation>Tolm sürümü</translation>
    </message>
    <message>
      <source>切片版本</source>
      <translation>Dilimleyici</translation>
    </message>
  </context>
  <context>
    <name>MainWindow</name>
    <message>
      <source>远程控制不可用：%1</source>
      <translation>Uzaktan kontrol kullanılamıyor: %1</translation>
    </message>
    <message>
      <source>上次打印的记录未能保持到结束：%1
至少已打印 %2/%3 层，实际可能打印了更多
%4 - %5
已按已知层数记为中止，请清空平台后再开始打印</source>
      <translation>Son baskının kaydı sonuna kadar tutulamadı: %1
En az %2/%3 katman basıldı; daha fazlası basılmış olabilir
%4 - %5
Bilinen katmanlarla iptal edildi olarak kaydedildi: sonraki baskıdan önce platformu boşaltın</translation>
    </message>
    <message>
      <source>打印记录在中断前未能及时更新，实际打印的层数可能更多</source>
      <translation>Baskı kaydı kesintiden önce güncel tutulamadı; daha fazla katman basılmış olabilir</translation>
    </message>
    <message>
      <source>正在结束打印并保存打印记录，请稍候</source>
      <translation>Baskı sonlandırılıyor ve kaydı saklanıyor, lütfen bekleyin</translation>
    </message>
    <message>
      <source>正在停止后台服务，请稍候</source>
      <translation>Arka plan hizmeti durduruluyor, lütfen bekleyin</translation>
    </message>
    <message>
      <source>产品型号：</source>
      <translation>Model: </translation>
    </message>
    <message>
      <source>请确保切片软件版本大于V1.3.2</source>
      <translation>Dilimleyici V1.3.2&apos;den yeni olmalı</translation>
    </message>
    <message>
      <source>更新完成请核对一下版本号，当前版本为</source>
      <translation>Güncelleme bitti; sürüm numarasını kontrol edin. Şu anki sürüm:</translation>
    </message>
    <message>
      <source>上次打印意外中断：%1
已打印 %2/%3 层
%4 - %5
已记为中止，请清空平台后再开始打印</source>
      <translation>Son baskı beklenmedik şekilde kesildi: %1
%2/%3 katman basıldı
%4 - %5
İptal edildi olarak kaydedildi; sonraki baskıdan önce platformu boşaltın</translation>
    </message>
    <message>
      <source>上次打印已完成，但未正常结束：%1
已打印 %2/%3 层
%4 - %5
已记为完成，请清空平台后再开始打印</source>
      <translation>Son baskı tamamlandı ancak normal bitmedi: %1
%2/%3 katman basıldı
%4 - %5
Tamamlandı olarak kaydedildi. Sonraki baskıdan önce tablayı boşaltın</translation>
    </message>
    <message>
      <source>以下文件已损坏，其内容未被使用：</source>
      <translation>Bu dosyalar hasarlı, içerikleri kullanılmadı:</translation>
    </message>
    <message>
      <source>以下文件已损坏：</source>
      <translation>Bu dosyalar hasarlı:</translation>
    </message>
    <message>
      <source>以上内容未被使用，其余内容照常使用</source>
      <translation>Yukarıdaki kısımlar kullanılmadı; geri kalanı her zamanki gibi kullanılıyor</translation>
    </message>
    <message>
      <source>其内容未被使用</source>
      <translation>İçeriği kullanılmadı</translation>
    </message>
    <message>
      <source>已另存为 %1</source>
      <translation>%1 olarak saklandı</translation>
    </message>
    <message>
      <source>无法另存，原文件保留不动</source>
      <translation>ayrı saklanamadı, dosya olduğu gibi bırakıldı</translation>
    </message>
  </context>
  <context>
    <name>MaintainForm</name>
    <message>
      <source>清洁顶部风扇过滤棉</source>
      <translation>Üst fan filtresini temizleyin</translation>
    </message>
    <message>
      <source>清洁初效过滤器</source>
      <translation>Ön filtreyi temizleyin</translation>
    </message>
    <message>
      <source>清洁外表面</source>
      <translation>Dış yüzeyleri temizleyin</translation>
    </message>
    <message>
      <source>清洁喷车底板非喷头安装区域</source>
      <translation>Kafaların çevresinde taşıyıcı altını temizleyin</translation>
    </message>
    <message>
      <source>清洁Y梁底面</source>
      <translation>Y kirişinin altını temizleyin</translation>
    </message>
    <message>
      <source>滚筒吸粉管道除粉</source>
      <translation>Silindir emiş kanalını temizleyin</translation>
    </message>
    <message>
      <source>清洁墨站刮刀</source>
      <translation>İstasyon silecek bıçağını temizleyin</translation>
    </message>
    <message>
      <source>清洁整平棍及整平棍刮刀表面</source>
      <translation>Tesviye silindirini ve sıyırıcısını temizleyin</translation>
    </message>
    <message>
      <source>更换初效过滤器</source>
      <translation>Ön filtreyi değiştirin</translation>
    </message>
    <message>
      <source>X轴导轨上油</source>
      <translation>X ekseni raylarını yağlayın</translation>
    </message>
    <message>
      <source>Y轴导轨和电机丝杆上油</source>
      <translation>Y ekseni rayları ve vidasını yağlayın</translation>
    </message>
    <message>
      <source>Z轴导轨和电机丝杆上油</source>
      <translation>Z ekseni rayları ve vidasını yağlayın</translation>
    </message>
    <message>
      <source>当前维护循环</source>
      <translation>Geçerli bakım döngüsü</translation>
    </message>
    <message>
      <source>维护是否完成?</source>
      <translation>Bakım tamamlandı mı?</translation>
    </message>
  </context>
  <context>
    <name>MaterialBottles</name>
    <message>
      <source>未读取</source>
      <translation>okunmadı</translation>
    </message>
    <message>
      <source>放错位置</source>
      <translation>yanlış yerde</translation>
    </message>
    <message>
      <source>读卡器无响应</source>
      <translation>kart okuyucu yanıt vermiyor</translation>
    </message>
    <message>
      <source>读卡器通讯中断</source>
      <translation>kart okuyucu bağlantısı koptu</translation>
    </message>
    <message>
      <source>未检测到卡片</source>
      <translation>kart algılanmadı</translation>
    </message>
    <message>
      <source>卡片密钥文件无效</source>
      <translation>kart anahtar dosyası geçersiz</translation>
    </message>
    <message>
      <source>卡片认证失败</source>
      <translation>kart doğrulanamadı</translation>
    </message>
    <message>
      <source>空白卡片</source>
      <translation>boş kart</translation>
    </message>
    <message>
      <source>卡片信息读取失败</source>
      <translation>kart bilgisi okunamadı</translation>
    </message>
    <message>
      <source>剩余重量无效(应为0至4600 g)</source>
      <translation>kalan ağırlık geçersiz (0 ile 4600 g arası olmalı)</translation>
    </message>
    <message>
      <source>剩余重量读取失败</source>
      <translation>kalan ağırlık okunamadı</translation>
    </message>
    <message>
      <source>卡片写入失败</source>
      <translation>karta yazılamadı</translation>
    </message>
    <message>
      <source>卡片%1未写入的用量(应为%2 g)已保留：卡片不在机内</source>
      <translation>Kart %1: yazılmamış miktar (%2 g olmalı) saklanıyor: kart yazıcıda değil</translation>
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
      <translation>Destek malzemesi</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Model malzemesi</translation>
    </message>
    <message>
      <source>未安装</source>
      <translation>Takılı değil</translation>
    </message>
    <message>
      <source>缺失</source>
      <translation>Eksik</translation>
    </message>
    <message>
      <source>使用中</source>
      <translation>Kullanımda</translation>
    </message>
    <message>
      <source>已安装</source>
      <translation>Takılı</translation>
    </message>
    <message>
      <source>材料状态</source>
      <translation>Malzeme durumu</translation>
    </message>
    <message>
      <source>型号</source>
      <translation>Tür</translation>
    </message>
    <message>
      <source>过期日期</source>
      <translation>Son kullanma tarihi</translation>
    </message>
    <message>
      <source>批号</source>
      <translation>Parti</translation>
    </message>
    <message>
      <source>剩余比例</source>
      <translation>Kalan</translation>
    </message>
    <message>
      <source>剩余重量</source>
      <translation>Kalan ağırlık</translation>
    </message>
    <message>
      <source>激活</source>
      <translation>Etkinleştir</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Kapat</translation>
    </message>
    <message>
      <source>未知</source>
      <translation>Bilinmiyor</translation>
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
      <translation>Evet</translation>
    </message>
    <message>
      <source>模型拷贝中，请稍后... ...</source>
      <translation>Model kopyalanıyor, lütfen bekleyin... ...</translation>
    </message>
    <message>
      <source>否</source>
      <translation>Hayır</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Bilgi</translation>
    </message>
    <message>
      <source>%p%</source>
      <translation>%p%</translation>
    </message>
    <message>
      <source>警告</source>
      <translation>Uyarı</translation>
    </message>
    <message>
      <source>错误</source>
      <translation>Hata</translation>
    </message>
  </context>
  <context>
    <name>NetForm</name>
    <message>
      <source>IP 地址错误</source>
      <translation>IP adresi hatalı</translation>
    </message>
    <message>
      <source>子网掩码错误</source>
      <translation>Alt ağ maskesi hatalı</translation>
    </message>
    <message>
      <source>网关错误</source>
      <translation>Ağ geçidi hatalı</translation>
    </message>
    <message>
      <source>网络配置</source>
      <translation>Ağ ayarları</translation>
    </message>
    <message>
      <source>Auto</source>
      <translation>Otomatik</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Ayarlar</translation>
    </message>
    <message>
      <source>网卡未正常工作请检查网线是否正常连接，人工排查问题</source>
      <translation>Ağ kartı çalışmıyor: kabloyu ve bağlantıyı kontrol edin</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>Kaydedildi</translation>
    </message>
    <message>
      <source>配置已取消</source>
      <translation>Ayarlar iptal edildi</translation>
    </message>
    <message>
      <source>设置已记录，本机网络未更改</source>
      <translation>Ayarlar kaydedildi; makinenin ağı değiştirilmedi</translation>
    </message>
  </context>
  <context>
    <name>PrintInfoForm</name>
    <message>
      <source>模型详情</source>
      <translation>Ayrıntılar</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>Basılacak bir model seçin</translation>
    </message>
    <message>
      <source>模型名称</source>
      <translation>Model adı</translation>
    </message>
    <message>
      <source>打印时间</source>
      <translation>Baskı süresi</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Model mumu</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>Destek mumu</translation>
    </message>
    <message>
      <source>打印机模式</source>
      <translation>Baskı modu</translation>
    </message>
    <message>
      <source>估算层数</source>
      <translation>Katmanlar</translation>
    </message>
    <message>
      <source>体积</source>
      <translation>Boyutlar</translation>
    </message>
  </context>
  <context>
    <name>PrintService</name>
    <message>
      <source>正在读取墨瓶卡片，读取完成后开始打印</source>
      <translation>Şişe kartları okunuyor; okuma bitince baskı başlar</translation>
    </message>
    <message>
      <source>打印继续；打印记录、使用统计和日志将在磁盘有空间后写入，请删除不用的模型</source>
      <translation>Baskı sürüyor; baskı kaydı, kullanım sayaçları ve günlük diskte yer açılınca yazılacak: kullanılmayan modelleri silin</translation>
    </message>
    <message>
      <source>使用统计未能保存，已保留在内存中，将再次保存</source>
      <translation>Kullanım sayaçları kaydedilemedi: bellekte tutuluyor ve yeniden kaydedilecek</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取，请检查读卡器后开关一次墨盒门），打印未开始</source>
      <translation>Şişelerdeki miktarlar bilinmiyor (kartlar okunmadı: kart okuyucuyu kontrol edin, ardından mürekkep kutusu kapağını açıp kapatın); baskı başlamadı</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门</source>
      <translation>Şişelerdeki miktarlar bilinmiyor (kartlar okunmadı), mum beslenemiyor: kart okuyucuyu kontrol edin, ardından mürekkep kutusu kapağını açıp kapatın</translation>
    </message>
    <message>
      <source>请检查喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>Kafaları kontrol edin, ardından doldurmaya devam etmek için mürekkep kutusu kapağını açıp kapatın</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1/%2..(%3)</source>
      <translation> Dilimleniyor, lütfen bekleyin %1/%2..(%3)</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，打印将在其结束后开始</source>
      <translation>Makine %1 tarafından kullanılıyor; baskı o bitince başlayacak</translation>
    </message>
    <message>
      <source>切片程序切出 %1 层，本机可打印 %2 层（层厚 %3 mm），打印已中止</source>
      <translation>Dilimleyici %1 katman çıkardı; bu makine %2 katman basabilir (katman kalınlığı %3 mm). Baskı durduruldu</translation>
    </message>
    <message>
      <source>切片程序已 %1 分钟没有切出新的层（等待第 %2 层）。是否继续等待？选“否”中止打印</source>
      <translation>Dilimleyici %1 dakikadır yeni katman çıkarmadı (%2. katman bekleniyor). Beklemeye devam edilsin mi? Baskıyı durdurmak için Hayır'ı seçin</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1.%2..(%3)</source>
      <translation> Dilimleniyor, lütfen bekleyin %1.%2..(%3)</translation>
    </message>
    <message>
      <source>打印开始</source>
      <translation>Baskı başladı</translation>
    </message>
    <message>
      <source>打印服务未就绪，打印未开始</source>
      <translation>Baskı hizmeti hazır değil; baskı başlamadı</translation>
    </message>
    <message>
      <source>上次打印的记录仍无法写入数据库，打印未开始</source>
      <translation>Son baskının kaydı hâlâ veritabanına yazılamıyor, baskı başlamadı</translation>
    </message>
    <message>
      <source>崩溃</source>
      <translation>çöktü</translation>
    </message>
    <message>
      <source>打印记录已写入数据库</source>
      <translation>Baskı kaydı veritabanına yazıldı</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，将在下次打印或启动时记录</source>
      <translation>Baskı kaydı veritabanına yazılamıyor; sonraki baskıda veya açılışta kaydedilecek</translation>
    </message>
    <message>
      <source>磁盘已满，退出码%1</source>
      <translation>disk dolu, çıkış kodu %1</translation>
    </message>
    <message>
      <source>退出码%1</source>
      <translation>çıkış kodu %1</translation>
    </message>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>Hasarlı %1. katmanın yerine önceki katman basıldı</translation>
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
      <translation>Baskı sırasında dil değiştirilemez; baskı bitince yeniden deneyin</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Ayarlar</translation>
    </message>
    <message>
      <source>网络</source>
      <translation>Ağ</translation>
    </message>
    <message>
      <source>电子邮箱</source>
      <translation>E-posta</translation>
    </message>
    <message>
      <source>语言</source>
      <translation>Dil</translation>
    </message>
    <message>
      <source>中文</source>
      <translation>Çince</translation>
    </message>
    <message>
      <source>英语</source>
      <translation>İngilizce</translation>
    </message>
    <message>
      <source>法语</source>
      <translation>Fransızca</translation>
    </message>
    <message>
      <source>土耳其语</source>
      <translation>Türkçe</translation>
    </message>
    <message>
      <source>韩语</source>
      <translation>Korece</translation>
    </message>
    <message>
      <source>即将重启?</source>
      <translation>Şimdi yeniden başlatılsın mı?</translation>
    </message>
    <message>
      <source>资源文件拷贝失败</source>
      <translation>Dil dosyası kopyalanamadı</translation>
    </message>
  </context>
  <context>
    <name>ToolForm</name>
    <message>
      <source>打印中不能关机,请在打印结束后再试</source>
      <translation>Baskı sırasında kapatılamaz; baskı bitince yeniden deneyin</translation>
    </message>
    <message>
      <source>工具</source>
      <translation>Araçlar</translation>
    </message>
    <message>
      <source>打印机信息</source>
      <translation>Yazıcı bilgileri</translation>
    </message>
    <message>
      <source>客户使用情况</source>
      <translation>Kullanım</translation>
    </message>
    <message>
      <source>诊断</source>
      <translation>Tanılama</translation>
    </message>
    <message>
      <source>操作人员维护</source>
      <translation>Bakım</translation>
    </message>
    <message>
      <source>保存日志</source>
      <translation>Günlükler</translation>
    </message>
    <message>
      <source>电源选项</source>
      <translation>Güç</translation>
    </message>
    <message>
      <source>U盘更新</source>
      <translation>USB ile güncelle</translation>
    </message>
    <message>
      <source>以下日志保存失败:</source>
      <translation>Bu günlükler kaydedilemedi:</translation>
    </message>
    <message>
      <source>打印中不能更新,请在打印结束后再试</source>
      <translation>Baskı sırasında güncellenemez; baskı bitince yeniden deneyin</translation>
    </message>
    <message>
      <source>是否立即重启完成升级?</source>
      <translation>Güncellemeyi bitirmek için şimdi yeniden başlatılsın mı?</translation>
    </message>
    <message>
      <source>是否关机，请确认，如果进入关机流程，只能断电重启</source>
      <translation>Kapatılsın mı? Kapandıktan sonra ancak gücü kesip açarak başlar</translation>
    </message>
    <message>
      <source>关机中,请稍后...</source>
      <translation>Kapatılıyor, lütfen bekleyin...</translation>
    </message>
    <message>
      <source>请关闭电源</source>
      <translation>Gücü kapatın</translation>
    </message>
    <message>
      <source>日志已保存到U盘的 log 文件夹</source>
      <translation>Günlükler USB diskteki &quot;log&quot; klasörüne kaydedildi</translation>
    </message>
  </context>
  <context>
    <name>UserInfoForm</name>
    <message>
      <source>客户使用情况</source>
      <translation>Kullanım</translation>
    </message>
    <message>
      <source>打印机总时间</source>
      <translation>Açık kalma süresi</translation>
    </message>
    <message>
      <source>打印总时间</source>
      <translation>Toplam baskı süresi</translation>
    </message>
    <message>
      <source>连续运行时间</source>
      <translation>Kesintisiz çalışma</translation>
    </message>
    <message>
      <source>使用总结构材料</source>
      <translation>Toplam model mumu</translation>
    </message>
    <message>
      <source>使用总支撑材料</source>
      <translation>Toplam destek mumu</translation>
    </message>
    <message>
      <source>图层已打印</source>
      <translation>Basılan katmanlar</translation>
    </message>
  </context>
  <context>
    <name>WarningForm</name>
    <message>
      <source>错误代码</source>
      <translation>Hata kodu</translation>
    </message>
    <message>
      <source>事件内容</source>
      <translation>Olay</translation>
    </message>
  </context>
  <context>
    <name>DraloControl</name>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>Hasarlı %1. katmanın yerine önceki katman basıldı</translation>
    </message>
  </context>
  <context>
    <name>DamagedFiles</name>
    <message>
      <source>不是普通文件</source>
      <translation>normal bir dosya değil</translation>
    </message>
    <message>
      <source>校验值不符：标记写到一半时被中断</source>
      <translation>denetim değeri uyuşmuyor: işaret yazılırken kesildi</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>dosya boş</translation>
    </message>
    <message>
      <source>不是有效的 JSON：%1（第 %2 字节，共 %3 字节）</source>
      <translation>geçerli JSON değil: %1 (bayt %2 / %3)</translation>
    </message>
    <message>
      <source>无法打开：%1</source>
      <translation>açılamıyor: %1</translation>
    </message>
    <message>
      <source>是 JSON 数组，不是对象</source>
      <translation>JSON nesnesi değil, dizisi</translation>
    </message>
    <message>
      <source>超过温控文件的 %1 字节</source>
      <translation>profil dosyasının %1 baytından uzun</translation>
    </message>
    <message>
      <source>%1 字节，温控文件应为 %2 字节</source>
      <translation>%1 bayt, profil dosyası %2 bayttır</translation>
    </message>
    <message>
      <source>格式标记不是 %1</source>
      <translation>biçim işareti %1 değil</translation>
    </message>
    <message>
      <source>%1 的值为 %2</source>
      <translation>%1 değeri %2</translation>
    </message>
    <message>
      <source>%1，不是数字；已从 0 重新计数</source>
      <translation>%1, sayı değil; 0&apos;dan yeniden sayıldı</translation>
    </message>
    <message>
      <source>任务 %1 没有 yyyy-MM-dd 格式的日期；显示为今天已完成</source>
      <translation>%1 görevinde yyyy-AA-gg tarihi yok; bugün yapıldı gösterildi</translation>
    </message>
    <message>
      <source>快速检查：%1</source>
      <translation>hızlı denetim: %1</translation>
    </message>
    <message>
      <source>链接指向不存在的文件：%1</source>
      <translation>var olmayan bir dosyaya bağlantı: %1</translation>
    </message>
    <message>
      <source>全是零字节（共 %1 字节）</source>
      <translation>yalnızca sıfır baytlar (%1 bayt)</translation>
    </message>
    <message>
      <source>文件过大（%1 字节），不是打印机的设置文件</source>
      <translation>dosya çok büyük (%1 bayt), yazıcının ayar dosyası değil</translation>
    </message>
    <message>
      <source>是一个文件夹，不是文件</source>
      <translation>bir klasör, dosya değil</translation>
    </message>
    <message>
      <source>对象未结束</source>
      <translation>nesne bitmemiş</translation>
    </message>
    <message>
      <source>缺少名称分隔符</source>
      <translation>ad ayırıcısı eksik</translation>
    </message>
    <message>
      <source>数组未结束</source>
      <translation>dizi bitmemiş</translation>
    </message>
    <message>
      <source>缺少值分隔符</source>
      <translation>değer ayırıcısı eksik</translation>
    </message>
    <message>
      <source>非法值</source>
      <translation>geçersiz değer</translation>
    </message>
    <message>
      <source>以数字结束</source>
      <translation>sayıyla geçersiz bitiş</translation>
    </message>
    <message>
      <source>非法数字</source>
      <translation>geçersiz sayı</translation>
    </message>
    <message>
      <source>非法转义序列</source>
      <translation>geçersiz kaçış dizisi</translation>
    </message>
    <message>
      <source>非法 UTF-8 字符串</source>
      <translation>geçersiz UTF-8 dizesi</translation>
    </message>
    <message>
      <source>字符串未结束</source>
      <translation>dize bitmemiş</translation>
    </message>
    <message>
      <source>逗号后缺少对象</source>
      <translation>virgülden sonra nesne eksik</translation>
    </message>
    <message>
      <source>嵌套过深</source>
      <translation>çok derin iç içe yapı</translation>
    </message>
    <message>
      <source>文档过大</source>
      <translation>belge çok büyük</translation>
    </message>
    <message>
      <source>文档末尾有多余内容</source>
      <translation>belgenin sonunda fazlalık var</translation>
    </message>
    <message>
      <source>不是对象</source>
      <translation>bir nesne değil</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是整数克数</source>
      <translation>&quot;%1&quot; tam sayı gram değil</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是列表</source>
      <translation>&quot;%1&quot; bir liste değil</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 含有不是整数克数的值</source>
      <translation>&quot;%1&quot; tam sayı gram olmayan bir değer içeriyor</translation>
    </message>
    <message>
      <source>卡 %1 的预订：%2</source>
      <translation>%1 kartının rezervasyonu: %2</translation>
    </message>
    <message>
      <source>空文件</source>
      <translation>boş dosya</translation>
    </message>
    <message>
      <source>不是打印机的数据库：既无 PrintQueue 也无 PrintHistory</source>
      <translation>yazıcının veritabanı değil: ne PrintQueue ne PrintHistory var</translation>
    </message>
  </context>
  <context>
    <name>ConfigTypes</name>
    <message>
      <source>“%1” 为 %2，本机读作 0</source>
      <translation>“%1” değeri %2; bu yazıcı bunu 0 olarak okur</translation>
    </message>
    <message>
      <source>数字</source>
      <translation>sayı</translation>
    </message>
    <message>
      <source>整数</source>
      <translation>tam sayı</translation>
    </message>
    <message>
      <source>文字</source>
      <translation>metin</translation>
    </message>
    <message>
      <source>true 或 false</source>
      <translation>true veya false</translation>
    </message>
    <message>
      <source>对象</source>
      <translation>nesne</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应为%3</source>
      <translation>“%1” değeri %2; beklenen: %3</translation>
    </message>
    <message>
      <source>；</source>
      <translation>; </translation>
    </message>
    <message>
      <source>“%1” 为 %2，会关闭本机的安全检查，应大于 0</source>
      <translation>“%1” değeri %2; bu, makinenin bir güvenlik denetimini kapatır; 0'dan büyük olmalı</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应不小于 %3</source>
      <translation>“%1” değeri %2, en az %3 olmalı</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应在 %3 至 %4 之间</source>
      <translation>“%1” değeri %2, %3 ile %4 arasında olmalı</translation>
    </message>
    <message>
      <source>空</source>
      <translation>boş</translation>
    </message>
  </context>
  <context>
    <name>JsonConfig</name>
    <message>
      <source>文件不存在</source>
      <translation>dosya yok</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>bozuk: %1</translation>
    </message>
    <message>
      <source>已损坏：%1，已另存为 %2</source>
      <translation>bozuk: %1, %2 olarak saklandı</translation>
    </message>
    <message>
      <source>；从 0 重新计数</source>
      <translation>; 0'dan yeniden sayılıyor</translation>
    </message>
  </context>
  <context>
    <name>TempCtl</name>
    <message>
      <source>文件不存在</source>
      <translation>dosya yok</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>bozuk: %1</translation>
    </message>
  </context>
  <context>
    <name>MachineFiles</name>
    <message>
      <source>“NozzleFullValue” 缺少 %1</source>
      <translation>“NozzleFullValue” içinde %1 yok</translation>
    </message>
    <message>
      <source>不能打印：文件 %1 无法使用（%2）</source>
      <translation>Yazdırılamıyor: %1 dosyası kullanılamıyor (%2)</translation>
    </message>
  </context>
  <context>
    <name>PrintParamsCheck</name>
    <message>
      <source>每遍打印前的等待 waitXTimeout=%1 ms 超出本机范围（0 至 %2 ms）</source>
      <translation>Her geçişten önceki bekleme waitXTimeout=%1 ms bu makinenin aralığı dışında (0 ile %2 ms)</translation>
    </message>
    <message>
      <source>打印参数 %1 缺失或不是数字</source>
      <translation>Baskı parametresi %1 eksik veya sayı değil</translation>
    </message>
    <message>
      <source>分辨率 %1=%2 超出本机范围（1 至 %3 dpi）</source>
      <translation>Çözünürlük %1=%2 bu makinenin aralığı dışında (1 ile %3 dpi arası)</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 不是可打印的层厚</source>
      <translation>Katman kalınlığı layerHeight=%1 mm basılamaz</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1：模型没有可打印的层</source>
      <translation>Katman sayısı layerCnt=%1: modelde basılacak katman yok</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 超出本机可打印的 %2 层（层厚 %3 mm，Z 行程 %4 mm）</source>
      <translation>Katman sayısı layerCnt=%1, bu makinenin basabileceği %2 katmanı aşıyor (katman kalınlığı %3 mm, Z hareketi %4 mm)</translation>
    </message>
    <message>
      <source>打印遍数 passCnt=%1 超出本机范围（%2 至 %3）</source>
      <translation>Geçiş sayısı passCnt=%1 bu makinenin aralığı dışında (%2 ile %3 arası)</translation>
    </message>
    <message>
      <source>图像尺寸 %1=%2 不是可打印的尺寸</source>
      <translation>Görüntü boyutu %1=%2 basılamaz</translation>
    </message>
    <message>
      <source>图像行数 pixelsY=%1 超过 %2 遍打印的 %3 行</source>
      <translation>Görüntü satırları pixelsY=%1, %2 geçişte basılan %3 satırı aşıyor</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）不是可打印的层尺寸</source>
      <translation>%1 x %2 piksel (pixelsX, pixelsY) basılabilir bir katman boyutu değil</translation>
    </message>
    <message>
      <source>图像宽度 %1 像素（pixelsX 加两侧 extraBlankPixel）在 %2 dpi 下为 %3 mm，超出平台的 %4 mm</source>
      <translation>%2 dpi'de %1 piksellik görüntü genişliği (pixelsX ve iki yanda extraBlankPixel) %3 mm, platformun %4 mm'sinden fazla</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）的层图像超过 %3 MiB</source>
      <translation>%1 x %2 piksellik (pixelsX, pixelsY) katman görüntüleri %3 MiB'tan fazla yer kaplıyor</translation>
    </message>
    <message>
      <source>打印参数无法读取</source>
      <translation>Baskı parametreleri okunamıyor</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”是一个节：打印参数只能写在顶层</source>
      <translation>Baskı parametrelerinin %1. satırı, “%2”, bir bölümdür: baskı parametreleri yalnızca en üst düzeyde yazılabilir</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”重复了第 %3 行的键</source>
      <translation>Baskı parametrelerinin %1. satırı, “%2”, %3. satırın anahtarını tekrarlıyor</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的键含有字母、数字和 _ 以外的字符（转义）</source>
      <translation>Baskı parametrelerinin %1. satırındaki anahtar, “%2”, harf, rakam ve _ dışında karakterler içeriyor (kaçış dizileri)</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的值含有转义、引号、逗号、分号或控制字符</source>
      <translation>Baskı parametrelerinin %1. satırındaki değer, “%2”, kaçış, tırnak, virgül, noktalı virgül veya denetim karakteri içeriyor</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”不是“键=值”</source>
      <translation>Baskı parametrelerinin %1. satırı, “%2”, “anahtar=değer” değil</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 超出 Z 行程 %2 mm</source>
      <translation>Katman kalınlığı layerHeight=%1 mm, %2 mm'lik Z hareket mesafesini aşıyor</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 不是整数</source>
      <translation>Katman sayısı layerCnt=%1 tam sayı değil</translation>
    </message>
    <message>
      <source>模型尺寸 %1=%2 mm 超出本机范围（0 至 %3 mm）</source>
      <translation>Model boyutu %1=%2 mm bu makinenin aralığı dışında (0 ile %3 mm)</translation>
    </message>
  </context>
  <context>
    <name>MachineActionLock</name>
    <message>
      <source>远程客户端 %1</source>
      <translation>uzak istemci %1</translation>
    </message>
    <message>
      <source>打印任务 %1</source>
      <translation>%1 baskı işi</translation>
    </message>
    <message>
      <source>诊断页面的测试</source>
      <translation>tanılama sayfasındaki test</translation>
    </message>
  </context>
</TS>
