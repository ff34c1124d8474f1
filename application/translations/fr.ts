<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="fr_FR" sourcelanguage="zh_CN">
  <context>
    <name>AddFileForm</name>
    <message>
      <source>打印队列</source>
      <translation>File d&apos;impression</translation>
    </message>
    <message>
      <source>以下文件未能加入打印队列：%1</source>
      <translation>Ces fichiers n&apos;ont pas pu être ajoutés à la file : %1</translation>
    </message>
    <message>
      <source>打印参数超出本机范围：%1</source>
      <translation>Paramètres d&apos;impression hors de la plage de cette imprimante : %1</translation>
    </message>
    <message>
      <source>文件名过长（最多 %1 字节）：%2</source>
      <translation>Nom de fichier trop long (au plus %1 octets) : %2</translation>
    </message>
    <message>
      <source>磁盘已满，以下文件未能加入打印队列：%1</source>
      <translation>Disque plein. Ces fichiers n&apos;ont pas pu être ajoutés à la file d&apos;impression : %1</translation>
    </message>
  </context>
  <context>
    <name>BackgroundService</name>
    <message>
      <source>所有电路升级完成,请断电重启</source>
      <translation>Toutes les cartes sont mises à jour ; éteignez et rallumez l&apos;imprimante</translation>
    </message>
    <message>
      <source>不是普通文件</source>
      <translation>pas un fichier ordinaire</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>fichier vide</translation>
    </message>
    <message>
      <source>文件大于4 MiB</source>
      <translation>fichier de plus de 4 Mio</translation>
    </message>
    <message>
      <source>文件读取错误</source>
      <translation>erreur de lecture du fichier</translation>
    </message>
    <message>
      <source>%1#电路板固件文件%2被拒绝(%3)，已改名为%4</source>
      <translation>Fichier de micrologiciel %2 de la carte %1# refusé (%3), renommé en %4</translation>
    </message>
    <message>
      <source>准备升级，请稍后</source>
      <translation>Préparation de la mise à jour, veuillez patienter</translation>
    </message>
    <message>
      <source>模式切换错误，升级失败(%1!=%2)</source>
      <translation>Erreur de changement de mode, échec de la mise à jour (%1!=%2)</translation>
    </message>
    <message>
      <source>升级模式切换错误，升级失败,请断电重启(%1 != %2)</source>
      <translation>Erreur de passage en mode mise à jour, échec ; éteignez et rallumez l&apos;imprimante (%1 != %2)</translation>
    </message>
    <message>
      <source>数据发送错误，升级失败重启后将重新升级</source>
      <translation>Erreur d&apos;envoi des données, échec de la mise à jour ; elle reprendra au redémarrage</translation>
    </message>
    <message>
      <source>%1#电路板升级中</source>
      <translation>Mise à jour de la carte %1# </translation>
    </message>
    <message>
      <source>设置喷头参数异常，请重启</source>
      <translation>Échec du réglage des paramètres des têtes, veuillez redémarrer</translation>
    </message>
    <message>
      <source>检测到喷头异常(%1)，请尝试断电重启(检查 喷头控制板连接)</source>
      <translation>Défaut de tête détecté (%1) : éteignez et rallumez l&apos;imprimante (vérifiez les connexions des cartes de tête)</translation>
    </message>
    <message>
      <source>：%1#喷头%2加注%3次后液位未上升(%4)，已停止加注</source>
      <translation>: tête %1, %2 remplie %3 fois sans que son niveau monte (%4), remplissage arrêté</translation>
    </message>
    <message>
      <source>。请检查该喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>. Vérifiez la tête, puis ouvrez et fermez la porte du bac à cire pour reprendre le remplissage</translation>
    </message>
    <message>
      <source>%1#喷头%2 %3/%4</source>
      <translation>tête %1 %2 %3/%4</translation>
    </message>
    <message>
      <source>结构墨</source>
      <translation>cire de modèle</translation>
    </message>
    <message>
      <source>支撑墨</source>
      <translation>cire de support</translation>
    </message>
    <message>
      <source>喷头电压未设置：文件 %1 无法使用（%2）</source>
      <translation>Tensions des têtes non réglées : le fichier %1 est inutilisable (%2)</translation>
    </message>
    <message>
      <source>喷头波形电压设置失败（%1 V / %2 V / %3 V），请重启</source>
      <translation>Échec du réglage des tensions de forme d'onde des têtes (%1 V / %2 V / %3 V) ; redémarrez l'imprimante</translation>
    </message>
    <message>
      <source>机器总线适配器(USB-CAN)无应答：请检查适配器是否插好、机器是否通电</source>
      <translation>L&apos;adaptateur du bus machine (USB-CAN) ne répond pas : vérifiez qu&apos;il est branché et que la machine est sous tension</translation>
    </message>
    <message>
      <source>这些节点无应答：请检查机器总线的连线和节点的电源</source>
      <translation>Ces nœuds ne répondent pas : vérifiez le câblage du bus machine et l&apos;alimentation des nœuds</translation>
    </message>
  </context>
  <context>
    <name>DebugForm</name>
    <message>
      <source>诊断</source>
      <translation>Diagnostic</translation>
    </message>
    <message>
      <source>循环挤蜡</source>
      <translation>Cycle de purge</translation>
    </message>
    <message>
      <source>拉墨站测试</source>
      <translation>Test station</translation>
    </message>
    <message>
      <source>打点</source>
      <translation>Test de points</translation>
    </message>
    <message>
      <source>机器处于非空闲状态(打印/暂停)，无法进行此流程</source>
      <translation>L&apos;imprimante n&apos;est pas au repos (impression/pause) ; procédure impossible</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，无法进行此流程</source>
      <translation>La machine est utilisée par %1 ; procédure impossible</translation>
    </message>
    <message>
      <source>请确认喷头下方没有异物，否则将损坏喷头，Z轴即将上下运动？</source>
      <translation>Vérifiez que rien n&apos;est sous les têtes, sinon elles seront endommagées. L&apos;axe Z va monter et descendre. Continuer ?</translation>
    </message>
    <message>
      <source>Z 轴运动中，请注意观察</source>
      <translation>Axe Z en mouvement, surveillez-le</translation>
    </message>
    <message>
      <source>喷头下方是否放置容器，即将开始挤蜡？</source>
      <translation>Un récipient est-il sous les têtes ? La purge de cire va commencer. Continuer ?</translation>
    </message>
    <message>
      <source>是否取消挤蜡？</source>
      <translation>Annuler la purge de cire ?</translation>
    </message>
    <message>
      <source>请稍后，挤蜡即将完成</source>
      <translation>Veuillez patienter, la purge se termine</translation>
    </message>
    <message>
      <source>挤蜡完成</source>
      <translation>Purge de cire terminée</translation>
    </message>
    <message>
      <source>墨站是否正确放置，运动范围内是否清洁</source>
      <translation>La station d&apos;encre est-elle en place et sa course dégagée ?</translation>
    </message>
    <message>
      <source>请稍后，准备中...</source>
      <translation>Veuillez patienter, préparation...</translation>
    </message>
    <message>
      <source>X轴错误(%1)</source>
      <translation>Erreur de l&apos;axe X (%1)</translation>
    </message>
    <message>
      <source>关闭弹窗后完成测试</source>
      <translation>Fermez ce message pour finir le test</translation>
    </message>
    <message>
      <source>请稍后，测试即将完成</source>
      <translation>Veuillez patienter, le test se termine</translation>
    </message>
    <message>
      <source>测试完成(%1)</source>
      <translation>Test terminé (%1)</translation>
    </message>
    <message>
      <source>测试时注意人工观察是否异常，Z轴即将回零进行0~145000往复运动？</source>
      <translation>Surveillez la machine pendant le test. L&apos;axe Z va revenir à zéro puis aller et venir entre 0 et 145000. Continuer ?</translation>
    </message>
    <message>
      <source>是否运动测试？</source>
      <translation>Lancer le test de mouvement ?</translation>
    </message>
    <message>
      <source>请稍后，运动测试即将完成</source>
      <translation>Veuillez patienter, le test de mouvement se termine</translation>
    </message>
    <message>
      <source>测试完成，请拷贝日志查看测试次数</source>
      <translation>Test terminé ; enregistrez les journaux pour voir le nombre de cycles</translation>
    </message>
  </context>
  <context>
    <name>EmailForm</name>
    <message>
      <source>电子邮箱通知</source>
      <translation>Notifications par e-mail</translation>
    </message>
    <message>
      <source>蜡材容量</source>
      <translation>Niveau de cire</translation>
    </message>
    <message>
      <source>设备维护</source>
      <translation>Entretien</translation>
    </message>
    <message>
      <source>打印开始/停止</source>
      <translation>Début/fin d&apos;impression</translation>
    </message>
    <message>
      <source>设备异常</source>
      <translation>Panne machine</translation>
    </message>
    <message>
      <source>重置</source>
      <translation>Réinitialiser</translation>
    </message>
    <message>
      <source>应用</source>
      <translation>Appliquer</translation>
    </message>
    <message>
      <source>保存失败</source>
      <translation>Échec de l'enregistrement</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>Enregistré</translation>
    </message>
    <message>
      <source>Host</source>
      <translation>Serveur</translation>
    </message>
    <message>
      <source>From</source>
      <translation>Expéditeur</translation>
    </message>
    <message>
      <source>Password</source>
      <translation>Mot de passe</translation>
    </message>
    <message>
      <source>测试邮件已发出，请在收件邮箱中查收</source>
      <translation>Courriel d&apos;essai envoyé : vérifiez la boîte de réception</translation>
    </message>
    <message>
      <source>测试邮件未能发出：请检查邮件服务器、发件人、密码和SSL设置后再试</source>
      <translation>Le courriel d&apos;essai n&apos;a pas été envoyé : vérifiez le serveur, l&apos;expéditeur, le mot de passe et le réglage SSL, puis réessayez</translation>
    </message>
  </context>
  <context>
    <name>EventHandler</name>
    <message>
      <source>文件无法写入：%1</source>
      <translation>Impossible d&apos;écrire le fichier : %1</translation>
    </message>
    <message>
      <source>磁盘已满，无法写入：%1</source>
      <translation>Le disque est plein, écriture impossible : %1</translation>
    </message>
    <message>
      <source>success</source>
      <translation>succès</translation>
    </message>
    <message>
      <source>喷头%1液位异常，请断电重启</source>
      <translation>Niveau de la tête %1 anormal : éteignez et rallumez</translation>
    </message>
    <message>
      <source>CAN 异常-%1 </source>
      <translation>Défaut du bus machine (CAN), nœuds sans réponse : %1 </translation>
    </message>
    <message>
      <source>更新第%1个墨瓶</source>
      <translation>Lecture de la carte de la bouteille %1</translation>
    </message>
    <message>
      <source>墨瓶%1放错位置</source>
      <translation>Bouteille %1 mal placée</translation>
    </message>
    <message>
      <source>卡片读取失败%1</source>
      <translation>Lecture de carte échouée %1</translation>
    </message>
    <message>
      <source>卡片写入失败%1</source>
      <translation>Écriture de carte échouée %1</translation>
    </message>
    <message>
      <source>整平棍异常 当前转速%1</source>
      <translation>Défaut du rouleau niveleur, vitesse %1</translation>
    </message>
    <message>
      <source>请关闭墨箱门，否则无法供墨</source>
      <translation>Fermez la porte du bac à cire, sinon pas d&apos;alimentation</translation>
    </message>
    <message>
      <source>墨栈光电状态异常</source>
      <translation>Défaut du capteur de la station d&apos;encre</translation>
    </message>
    <message>
      <source>气压恢复中(%1,%2,%3)</source>
      <translation>Pression d&apos;air en rétablissement (%1,%2,%3)</translation>
    </message>
    <message>
      <source>此模型(%1)不适用于当前机器(%2),是否继续打印</source>
      <translation>Ce modèle (%1) n&apos;est pas prévu pour cette imprimante (%2). L&apos;imprimer quand même ?</translation>
    </message>
    <message>
      <source>请稍后，加热中(保温-&gt;打印)</source>
      <translation>Veuillez patienter, chauffe (veille -&gt; impression)</translation>
    </message>
    <message>
      <source>整平棍转速异常</source>
      <translation>Vitesse du rouleau niveleur anormale</translation>
    </message>
    <message>
      <source>停止打印</source>
      <translation>Impression arrêtée</translation>
    </message>
    <message>
      <source>打印超时</source>
      <translation>Délai d&apos;impression dépassé</translation>
    </message>
    <message>
      <source>COM%1串口打开失败，请重启</source>
      <translation>Port série COM%1 impossible à ouvrir, redémarrez</translation>
    </message>
    <message>
      <source>配置文件丢失</source>
      <translation>Fichier de configuration manquant</translation>
    </message>
    <message>
      <source>打印完成</source>
      <translation>Impression terminée</translation>
    </message>
    <message>
      <source>打印失败</source>
      <translation>Échec de l'impression</translation>
    </message>
    <message>
      <source>结构墨瓶空</source>
      <translation>Bouteille de cire de modèle vide</translation>
    </message>
    <message>
      <source>支撑墨瓶空</source>
      <translation>Bouteille de cire de support vide</translation>
    </message>
    <message>
      <source>未检测到升级文件</source>
      <translation>Aucun fichier de mise à jour trouvé</translation>
    </message>
    <message>
      <source>X 轴停止运动超时</source>
      <translation>L&apos;axe X ne s&apos;est pas arrêté à temps</translation>
    </message>
    <message>
      <source>Y 轴停止运动超时</source>
      <translation>L&apos;axe Y ne s&apos;est pas arrêté à temps</translation>
    </message>
    <message>
      <source>Z 轴停止运动超时</source>
      <translation>L&apos;axe Z ne s&apos;est pas arrêté à temps</translation>
    </message>
    <message>
      <source>支撑墨管温度1</source>
      <translation>Température conduite support 1</translation>
    </message>
    <message>
      <source>支撑墨管温度2</source>
      <translation>Température conduite support 2</translation>
    </message>
    <message>
      <source>支撑墨管温度3</source>
      <translation>Température conduite support 3</translation>
    </message>
    <message>
      <source>结构墨管温度1</source>
      <translation>Température conduite modèle 1</translation>
    </message>
    <message>
      <source>结构墨管温度2</source>
      <translation>Température conduite modèle 2</translation>
    </message>
    <message>
      <source>结构墨管温度3</source>
      <translation>Température conduite modèle 3</translation>
    </message>
    <message>
      <source>结构阀岛温度1</source>
      <translation>Température bloc de vannes modèle 1</translation>
    </message>
    <message>
      <source>结构阀岛温度2</source>
      <translation>Température bloc de vannes modèle 2</translation>
    </message>
    <message>
      <source>结构料桶温度1</source>
      <translation>Température réservoir modèle 1</translation>
    </message>
    <message>
      <source>结构料桶温度2</source>
      <translation>Température réservoir modèle 2</translation>
    </message>
    <message>
      <source>结构墨管输出控制阀温度</source>
      <translation>Température vanne de sortie conduite modèle</translation>
    </message>
    <message>
      <source>支撑阀岛温度1</source>
      <translation>Température bloc de vannes support 1</translation>
    </message>
    <message>
      <source>支撑阀岛温度2</source>
      <translation>Température bloc de vannes support 2</translation>
    </message>
    <message>
      <source>支撑料桶温度1</source>
      <translation>Température réservoir support 1</translation>
    </message>
    <message>
      <source>支撑料桶温度2</source>
      <translation>Température réservoir support 2</translation>
    </message>
    <message>
      <source>支撑墨管输出控制阀温度</source>
      <translation>Température vanne de sortie conduite support</translation>
    </message>
    <message>
      <source>喷头黄铜温度1</source>
      <translation>Température laiton tête 1</translation>
    </message>
    <message>
      <source>喷头黄铜温度2</source>
      <translation>Température laiton tête 2</translation>
    </message>
    <message>
      <source>喷头黄铜温度3</source>
      <translation>Température laiton tête 3</translation>
    </message>
    <message>
      <source>整平辊温度</source>
      <translation>Température du rouleau niveleur</translation>
    </message>
    <message>
      <source>整平刮刀温度</source>
      <translation>Température du racleur de nivellement</translation>
    </message>
    <message>
      <source>整平腔废墨出口温度</source>
      <translation>Température sortie des déchets de nivellement</translation>
    </message>
    <message>
      <source>废墨管温度</source>
      <translation>Température conduite des déchets</translation>
    </message>
    <message>
      <source>喷头温度1</source>
      <translation>Température tête 1</translation>
    </message>
    <message>
      <source>喷头温度2</source>
      <translation>Température tête 2</translation>
    </message>
    <message>
      <source>喷头温度3</source>
      <translation>Température tête 3</translation>
    </message>
    <message>
      <source>结构阀岛供墨失败</source>
      <translation>Échec d&apos;alimentation bloc de vannes modèle</translation>
    </message>
    <message>
      <source>支撑阀岛供墨失败</source>
      <translation>Échec d&apos;alimentation bloc de vannes support</translation>
    </message>
    <message>
      <source>喷头供墨异常</source>
      <translation>Défaut d&apos;alimentation des têtes</translation>
    </message>
    <message>
      <source>日常维护项目已过期,请打开维护页面查询!</source>
      <translation>Entretien courant en retard ; voir la page d&apos;entretien !</translation>
    </message>
    <message>
      <source>该事件未发生</source>
      <translation>Cet événement ne s&apos;est pas produit</translation>
    </message>
    <message>
      <source>首次发生时间: </source>
      <translation>Première fois : </translation>
    </message>
    <message>
      <source>发生次数: %1</source>
      <translation>Occurrences : %1</translation>
    </message>
    <message>
      <source>事件: %1</source>
      <translation>Événement : %1</translation>
    </message>
    <message>
      <source> (当前值%1&gt;设定值%2) </source>
      <translation> (valeur %1 &gt; consigne %2) </translation>
    </message>
    <message>
      <source> (当前值%1&lt;设定值%2) </source>
      <translation> (valeur %1 &lt; consigne %2) </translation>
    </message>
    <message>
      <source>切片程序已结束(%1)，第%2层没有切片数据</source>
      <translation>Le trancheur s&apos;est arrêté (%1) ; la couche %2 n&apos;a pas de données</translation>
    </message>
    <message>
      <source>打印任务标记无法写入，断电后本次打印无法记录</source>
      <translation>Le repère de la tâche ne peut être écrit : après une coupure de courant, cette impression ne pourrait pas être enregistrée</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，正在重试</source>
      <translation>L&apos;enregistrement de l&apos;impression ne peut être écrit dans la base de données, nouvel essai</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，已用第%2层代替</source>
      <translation>Données de la couche %1 endommagées, couche %2 imprimée à sa place</translation>
    </message>
    <message>
      <source>第%1层切片数据损坏，无法打印</source>
      <translation>Données de la couche %1 endommagées, impression impossible</translation>
    </message>
  </context>
  <context>
    <name>FileForm</name>
    <message>
      <source>打印队列</source>
      <translation>File d'impression</translation>
    </message>
    <message>
      <source>文件拷贝中</source>
      <translation>Copie des fichiers</translation>
    </message>
    <message>
      <source>从 %1 到 %2</source>
      <translation>De %1 vers %2</translation>
    </message>
    <message>
      <source>正在打印的模型不能删除：%1</source>
      <translation>Le modèle en cours d&apos;impression ne peut être supprimé : %1</translation>
    </message>
  </context>
  <context>
    <name>HomeForm</name>
    <message>
      <source>暂停中... ...</source>
      <translation>En pause... ...</translation>
    </message>
    <message>
      <source>上一个打印任务正在结束，请稍后再开始</source>
      <translation>La dernière impression se termine encore ; recommencez dans un instant</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，请稍后再开始</source>
      <translation>La machine est utilisée par %1 ; recommencez quand elle sera libre</translation>
    </message>
    <message>
      <source>模型 %1 不能在本机打印：%2</source>
      <translation>Le modèle %1 ne peut pas être imprimé sur cette machine : %2</translation>
    </message>
    <message>
      <source>预热中... ...</source>
      <translation>Préchauffage... ...</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>Choisissez un modèle à imprimer</translation>
    </message>
    <message>
      <source>剩余时间</source>
      <translation>Temps restant</translation>
    </message>
    <message>
      <source>开始打印时间</source>
      <translation>Début</translation>
    </message>
    <message>
      <source>预计完成时间</source>
      <translation>Fin prévue</translation>
    </message>
    <message>
      <source>进       度</source>
      <translation>Progression</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>Matériau de support</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Matériau du modèle</translation>
    </message>
    <message>
      <source>打印中... ...</source>
      <translation>Impression... ...</translation>
    </message>
    <message>
      <source>保温中... ...</source>
      <translation>Maintien en température... ...</translation>
    </message>
    <message>
      <source>请移动到 非系统磁盘</source>
      <translation>Déplacez-le sur un disque autre que le disque système</translation>
    </message>
    <message>
      <source>磁盘总容量%1G，可用空间%2G，空间不足，请删除旧模型</source>
      <translation>Disque de %1G, %2G libres : espace insuffisant, supprimez d&apos;anciens modèles</translation>
    </message>
    <message>
      <source>平台未放好</source>
      <translation>Le plateau n&apos;est pas en place</translation>
    </message>
    <message>
      <source>平台是否为空?</source>
      <translation>Le plateau est-il vide ?</translation>
    </message>
    <message>
      <source>清空废料箱</source>
      <translation>Videz le bac à déchets</translation>
    </message>
    <message>
      <source>切片失败</source>
      <translation>Échec du découpage</translation>
    </message>
    <message>
      <source>是否中止打印</source>
      <translation>Arrêter l'impression ?</translation>
    </message>
    <message>
      <source>模型 %1 的打印参数无法读取，不能打印</source>
      <translation>Les paramètres d&apos;impression du modèle %1 sont illisibles ; impression impossible</translation>
    </message>
    <message>
      <source>正在打印，模型 %1 不能开始</source>
      <translation>Impression en cours ; le modèle %1 ne peut pas démarrer</translation>
    </message>
    <message>
      <source>磁盘已满，模型 %1 的打印参数无法写入，不能打印</source>
      <translation>Disque plein : les paramètres d&apos;impression du modèle %1 ne peuvent être écrits, impression impossible</translation>
    </message>
  </context>
  <context>
    <name>MachineForm</name>
    <message>
      <source>打印机型号</source>
      <translation>Modèle</translation>
    </message>
    <message>
      <source>固件版本</source>
      <translation>Micrologiciel</translation>
    </message>
    <message>
      <source>固件更新时间</source>
      <translation>MàJ micrologiciel</translation>
    </message>
    <message>
      <source>设备序列号</source>
      <translation>Numéro de série</translation>
    </message>
    <message>
      <source>MAC地址</source>
      <translation>Adresse MAC</translation>
    </message>
    <message>
      <source>Tolm版本</source>
      <translation>Version Tolm</translation>
    </message>
    <message>
      <source>切片版本</source>
      <translation>Version trancheur</translation>
    </message>
  </context>
  <context>
    <name>MainWindow</name>
    <message>
      <source>远程控制不可用：%1</source>
      <translation>Commande à distance indisponible : %1</translation>
    </message>
    <message>
      <source>上次打印的记录未能保持到结束：%1
至少已打印 %2/%3 层，实际可能打印了更多
%4 - %5
已按已知层数记为中止，请清空平台后再开始打印</source>
      <translation>L&apos;enregistrement de la dernière impression n&apos;a pas pu être tenu jusqu&apos;à la fin : %1
Au moins %2/%3 couches imprimées ; il se peut que davantage l&apos;aient été
%4 - %5
Enregistrée comme interrompue aux couches connues : videz la plateforme avant la prochaine impression</translation>
    </message>
    <message>
      <source>打印记录在中断前未能及时更新，实际打印的层数可能更多</source>
      <translation>Le journal d'impression n'a pas pu être tenu à jour avant l'interruption ; davantage de couches ont peut-être été imprimées</translation>
    </message>
    <message>
      <source>正在结束打印并保存打印记录，请稍候</source>
      <translation>Fin de l&apos;impression et enregistrement de son historique, veuillez patienter</translation>
    </message>
    <message>
      <source>正在停止后台服务，请稍候</source>
      <translation>Arrêt du service d&apos;arrière-plan, veuillez patienter</translation>
    </message>
    <message>
      <source>产品型号：</source>
      <translation>Modèle : </translation>
    </message>
    <message>
      <source>请确保切片软件版本大于V1.3.2</source>
      <translation>Le trancheur doit être plus récent que V1.3.2</translation>
    </message>
    <message>
      <source>更新完成请核对一下版本号，当前版本为</source>
      <translation>Mise à jour terminée ; vérifiez le numéro de version. Version actuelle :</translation>
    </message>
    <message>
      <source>上次打印意外中断：%1
已打印 %2/%3 层
%4 - %5
已记为中止，请清空平台后再开始打印</source>
      <translation>La dernière impression a été interrompue : %1
%2/%3 couches imprimées
%4 - %5
Enregistrée comme abandonnée ; videz le plateau avant la prochaine impression</translation>
    </message>
    <message>
      <source>上次打印已完成，但未正常结束：%1
已打印 %2/%3 层
%4 - %5
已记为完成，请清空平台后再开始打印</source>
      <translation>La dernière impression s&apos;est terminée, mais pas normalement : %1
%2/%3 couches imprimées
%4 - %5
Enregistrée comme terminée. Videz le plateau avant la prochaine impression</translation>
    </message>
    <message>
      <source>以下文件已损坏，其内容未被使用：</source>
      <translation>Ces fichiers sont endommagés, leur contenu n&apos;a pas été utilisé :</translation>
    </message>
    <message>
      <source>以下文件已损坏：</source>
      <translation>Ces fichiers sont endommagés :</translation>
    </message>
    <message>
      <source>以上内容未被使用，其余内容照常使用</source>
      <translation>Les parties ci-dessus n&apos;ont pas été utilisées ; le reste est utilisé normalement</translation>
    </message>
    <message>
      <source>其内容未被使用</source>
      <translation>Son contenu n&apos;a pas été utilisé</translation>
    </message>
    <message>
      <source>已另存为 %1</source>
      <translation>conservé sous %1</translation>
    </message>
    <message>
      <source>无法另存，原文件保留不动</source>
      <translation>n&apos;a pas pu être mis de côté, le fichier est laissé tel quel</translation>
    </message>
  </context>
  <context>
    <name>MaintainForm</name>
    <message>
      <source>清洁顶部风扇过滤棉</source>
      <translation>Nettoyer le filtre du ventilateur du haut</translation>
    </message>
    <message>
      <source>清洁初效过滤器</source>
      <translation>Nettoyer le préfiltre</translation>
    </message>
    <message>
      <source>清洁外表面</source>
      <translation>Nettoyer les surfaces extérieures</translation>
    </message>
    <message>
      <source>清洁喷车底板非喷头安装区域</source>
      <translation>Nettoyer le dessous du chariot autour des têtes</translation>
    </message>
    <message>
      <source>清洁Y梁底面</source>
      <translation>Nettoyer le dessous de la poutre Y</translation>
    </message>
    <message>
      <source>滚筒吸粉管道除粉</source>
      <translation>Dégager la conduite d&apos;aspiration du rouleau</translation>
    </message>
    <message>
      <source>清洁墨站刮刀</source>
      <translation>Nettoyer la raclette de la station d&apos;encre</translation>
    </message>
    <message>
      <source>清洁整平棍及整平棍刮刀表面</source>
      <translation>Nettoyer le rouleau niveleur et son racleur</translation>
    </message>
    <message>
      <source>更换初效过滤器</source>
      <translation>Remplacer le préfiltre</translation>
    </message>
    <message>
      <source>X轴导轨上油</source>
      <translation>Huiler les rails de l&apos;axe X</translation>
    </message>
    <message>
      <source>Y轴导轨和电机丝杆上油</source>
      <translation>Huiler les rails et la vis de l&apos;axe Y</translation>
    </message>
    <message>
      <source>Z轴导轨和电机丝杆上油</source>
      <translation>Huiler les rails et la vis de l&apos;axe Z</translation>
    </message>
    <message>
      <source>当前维护循环</source>
      <translation>Cycle d&apos;entretien actuel</translation>
    </message>
    <message>
      <source>维护是否完成?</source>
      <translation>L&apos;entretien est-il terminé ?</translation>
    </message>
  </context>
  <context>
    <name>MaterialBottles</name>
    <message>
      <source>未读取</source>
      <translation>non lue</translation>
    </message>
    <message>
      <source>放错位置</source>
      <translation>mauvais emplacement</translation>
    </message>
    <message>
      <source>读卡器无响应</source>
      <translation>le lecteur ne répond pas</translation>
    </message>
    <message>
      <source>读卡器通讯中断</source>
      <translation>liaison du lecteur perdue</translation>
    </message>
    <message>
      <source>未检测到卡片</source>
      <translation>aucune carte détectée</translation>
    </message>
    <message>
      <source>卡片密钥文件无效</source>
      <translation>fichier de clé invalide</translation>
    </message>
    <message>
      <source>卡片认证失败</source>
      <translation>authentification refusée</translation>
    </message>
    <message>
      <source>空白卡片</source>
      <translation>carte vierge</translation>
    </message>
    <message>
      <source>卡片信息读取失败</source>
      <translation>données illisibles</translation>
    </message>
    <message>
      <source>剩余重量无效(应为0至4600 g)</source>
      <translation>poids restant impossible (0 à 4600 g attendus)</translation>
    </message>
    <message>
      <source>剩余重量读取失败</source>
      <translation>poids restant illisible</translation>
    </message>
    <message>
      <source>卡片写入失败</source>
      <translation>écriture refusée</translation>
    </message>
    <message>
      <source>卡片%1未写入的用量(应为%2 g)已保留：卡片不在机内</source>
      <translation>Carte %1 : une quantité non écrite (devrait être %2 g) est conservée : la carte n&apos;est pas dans l&apos;imprimante</translation>
    </message>
    <message>
      <source>%1：%2</source>
      <translation>%1 : %2</translation>
    </message>
  </context>
  <context>
    <name>MaterialForm</name>
    <message>
      <source>支撑材料</source>
      <translation>Matériau de support</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Matériau du modèle</translation>
    </message>
    <message>
      <source>未安装</source>
      <translation>Non installé</translation>
    </message>
    <message>
      <source>缺失</source>
      <translation>Manquant</translation>
    </message>
    <message>
      <source>使用中</source>
      <translation>En service</translation>
    </message>
    <message>
      <source>已安装</source>
      <translation>Installé</translation>
    </message>
    <message>
      <source>材料状态</source>
      <translation>État du matériau</translation>
    </message>
    <message>
      <source>型号</source>
      <translation>Type</translation>
    </message>
    <message>
      <source>过期日期</source>
      <translation>Date d'expiration</translation>
    </message>
    <message>
      <source>批号</source>
      <translation>Lot</translation>
    </message>
    <message>
      <source>剩余比例</source>
      <translation>Reste</translation>
    </message>
    <message>
      <source>剩余重量</source>
      <translation>Poids restant</translation>
    </message>
    <message>
      <source>激活</source>
      <translation>Activer</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Fermer</translation>
    </message>
    <message>
      <source>未知</source>
      <translation>Inconnu</translation>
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
      <translation>Oui</translation>
    </message>
    <message>
      <source>模型拷贝中，请稍后... ...</source>
      <translation>Copie du modèle, veuillez patienter... ...</translation>
    </message>
    <message>
      <source>否</source>
      <translation>Non</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Information</translation>
    </message>
    <message>
      <source>%p%</source>
      <translation>%p%</translation>
    </message>
    <message>
      <source>警告</source>
      <translation>Alerte</translation>
    </message>
    <message>
      <source>错误</source>
      <translation>Erreur</translation>
    </message>
  </context>
  <context>
    <name>NetForm</name>
    <message>
      <source>IP 地址错误</source>
      <translation>Adresse IP incorrecte</translation>
    </message>
    <message>
      <source>子网掩码错误</source>
      <translation>Masque de sous-réseau incorrect</translation>
    </message>
    <message>
      <source>网关错误</source>
      <translation>Passerelle incorrecte</translation>
    </message>
    <message>
      <source>网络配置</source>
      <translation>Réseau</translation>
    </message>
    <message>
      <source>Auto</source>
      <translation>Auto</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Paramètres</translation>
    </message>
    <message>
      <source>网卡未正常工作请检查网线是否正常连接，人工排查问题</source>
      <translation>La carte réseau ne fonctionne pas : vérifiez le câble et la connexion</translation>
    </message>
    <message>
      <source>保存成功</source>
      <translation>Enregistré</translation>
    </message>
    <message>
      <source>配置已取消</source>
      <translation>Réglages annulés</translation>
    </message>
    <message>
      <source>设置已记录，本机网络未更改</source>
      <translation>Réglages enregistrés ; le réseau de la machine n&apos;a pas été modifié</translation>
    </message>
  </context>
  <context>
    <name>PrintInfoForm</name>
    <message>
      <source>模型详情</source>
      <translation>Détails</translation>
    </message>
    <message>
      <source>请选择打印文件</source>
      <translation>Choisissez un modèle à imprimer</translation>
    </message>
    <message>
      <source>模型名称</source>
      <translation>Nom du modèle</translation>
    </message>
    <message>
      <source>打印时间</source>
      <translation>Durée</translation>
    </message>
    <message>
      <source>结构材料</source>
      <translation>Cire modèle</translation>
    </message>
    <message>
      <source>支撑材料</source>
      <translation>Cire support</translation>
    </message>
    <message>
      <source>打印机模式</source>
      <translation>Mode</translation>
    </message>
    <message>
      <source>估算层数</source>
      <translation>Couches</translation>
    </message>
    <message>
      <source>体积</source>
      <translation>Dimensions</translation>
    </message>
  </context>
  <context>
    <name>PrintService</name>
    <message>
      <source>正在读取墨瓶卡片，读取完成后开始打印</source>
      <translation>Lecture des cartes des bouteilles ; l&apos;impression démarre une fois la lecture terminée</translation>
    </message>
    <message>
      <source>打印继续；打印记录、使用统计和日志将在磁盘有空间后写入，请删除不用的模型</source>
      <translation>L&apos;impression continue ; l&apos;enregistrement, les compteurs d&apos;utilisation et le journal seront écrits dès que le disque aura de la place : supprimez les modèles inutiles</translation>
    </message>
    <message>
      <source>使用统计未能保存，已保留在内存中，将再次保存</source>
      <translation>Les compteurs d&apos;utilisation n&apos;ont pas été enregistrés : ils sont gardés en mémoire et enregistrés à nouveau</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取，请检查读卡器后开关一次墨盒门），打印未开始</source>
      <translation>Les quantités des bouteilles sont inconnues (cartes non lues : vérifiez le lecteur de cartes, puis ouvrez et fermez la porte du bac à cire) ; l'impression n'a pas démarré</translation>
    </message>
    <message>
      <source>墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门</source>
      <translation>Les quantités des bouteilles sont inconnues (cartes non lues), aucune cire ne peut être fournie : vérifiez le lecteur de cartes, puis ouvrez et fermez la porte du bac à cire</translation>
    </message>
    <message>
      <source>请检查喷头，然后打开并关闭墨盒门以恢复加注</source>
      <translation>Vérifiez les têtes, puis ouvrez et fermez la porte du bac à cire pour reprendre le remplissage</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1/%2..(%3)</source>
      <translation> Découpage, veuillez patienter %1/%2..(%3)</translation>
    </message>
    <message>
      <source>机器正被 %1 使用，打印将在其结束后开始</source>
      <translation>La machine est utilisée par %1 ; l'impression commencera quand elle sera libre</translation>
    </message>
    <message>
      <source>切片程序切出 %1 层，本机可打印 %2 层（层厚 %3 mm），打印已中止</source>
      <translation>Le trancheur a découpé %1 couches ; cette machine peut en imprimer %2 (épaisseur %3 mm). L'impression a été arrêtée</translation>
    </message>
    <message>
      <source>切片程序已 %1 分钟没有切出新的层（等待第 %2 层）。是否继续等待？选“否”中止打印</source>
      <translation>Le trancheur n'a découpé aucune nouvelle couche depuis %1 minutes (couche %2 attendue). Continuer d'attendre ? Choisissez Non pour arrêter l'impression</translation>
    </message>
    <message>
      <source> 切片中请稍后 %1.%2..(%3)</source>
      <translation> Découpage, veuillez patienter %1.%2..(%3)</translation>
    </message>
    <message>
      <source>打印开始</source>
      <translation>Impression démarrée</translation>
    </message>
    <message>
      <source>打印服务未就绪，打印未开始</source>
      <translation>Le service d&apos;impression n&apos;est pas prêt ; l&apos;impression n&apos;a pas démarré</translation>
    </message>
    <message>
      <source>上次打印的记录仍无法写入数据库，打印未开始</source>
      <translation>L&apos;enregistrement de la dernière impression ne peut toujours pas être écrit, l&apos;impression n&apos;a pas démarré</translation>
    </message>
    <message>
      <source>崩溃</source>
      <translation>plantage</translation>
    </message>
    <message>
      <source>打印记录已写入数据库</source>
      <translation>L&apos;enregistrement de l&apos;impression a été écrit dans la base de données</translation>
    </message>
    <message>
      <source>打印记录无法写入数据库，将在下次打印或启动时记录</source>
      <translation>L&apos;enregistrement ne peut être écrit dans la base de données ; il le sera à la prochaine impression ou au prochain démarrage</translation>
    </message>
    <message>
      <source>磁盘已满，退出码%1</source>
      <translation>disque plein, code de sortie %1</translation>
    </message>
    <message>
      <source>退出码%1</source>
      <translation>code de sortie %1</translation>
    </message>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>La couche endommagée %1 a été remplacée par la précédente</translation>
    </message>
    <message>
      <source>%1：%2</source>
      <translation>%1 : %2</translation>
    </message>
  </context>
  <context>
    <name>SetupForm</name>
    <message>
      <source>打印中不能切换语言,请在打印结束后再试</source>
      <translation>Pas de changement de langue pendant l&apos;impression ; réessayez quand l&apos;impression est terminée</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Paramètres</translation>
    </message>
    <message>
      <source>网络</source>
      <translation>Réseau</translation>
    </message>
    <message>
      <source>电子邮箱</source>
      <translation>E-mail</translation>
    </message>
    <message>
      <source>语言</source>
      <translation>Langue</translation>
    </message>
    <message>
      <source>中文</source>
      <translation>Chinois</translation>
    </message>
    <message>
      <source>英语</source>
      <translation>Anglais</translation>
    </message>
    <message>
      <source>法语</source>
      <translation>Français</translation>
    </message>
    <message>
      <source>土耳其语</source>
      <translation>Turc</translation>
    </message>
    <message>
      <source>韩语</source>
      <translation>Coréen</translation>
    </message>
    <message>
      <source>即将重启?</source>
      <translation>Redémarrer maintenant ?</translation>
    </message>
    <message>
      <source>资源文件拷贝失败</source>
      <translation>Le fichier de langue n'a pas pu être copié</translation>
    </message>
  </context>
  <context>
    <name>ToolForm</name>
    <message>
      <source>打印中不能关机,请在打印结束后再试</source>
      <translation>Pas d&apos;arrêt de l&apos;imprimante pendant l&apos;impression ; réessayez quand l&apos;impression est terminée</translation>
    </message>
    <message>
      <source>工具</source>
      <translation>Outils</translation>
    </message>
    <message>
      <source>打印机信息</source>
      <translation>Imprimante</translation>
    </message>
    <message>
      <source>客户使用情况</source>
      <translation>Utilisation</translation>
    </message>
    <message>
      <source>诊断</source>
      <translation>Diagnostic</translation>
    </message>
    <message>
      <source>操作人员维护</source>
      <translation>Entretien</translation>
    </message>
    <message>
      <source>保存日志</source>
      <translation>Journaux</translation>
    </message>
    <message>
      <source>电源选项</source>
      <translation>Alimentation</translation>
    </message>
    <message>
      <source>U盘更新</source>
      <translation>Mise à jour</translation>
    </message>
    <message>
      <source>以下日志保存失败:</source>
      <translation>Ces journaux n&apos;ont pas pu être enregistrés :</translation>
    </message>
    <message>
      <source>打印中不能更新,请在打印结束后再试</source>
      <translation>Pas de mise à jour pendant l&apos;impression ; réessayez ensuite</translation>
    </message>
    <message>
      <source>是否立即重启完成升级?</source>
      <translation>Redémarrer maintenant pour finir la mise à jour ?</translation>
    </message>
    <message>
      <source>是否关机，请确认，如果进入关机流程，只能断电重启</source>
      <translation>Éteindre ? Une fois éteinte, seule une coupure du courant la redémarre</translation>
    </message>
    <message>
      <source>关机中,请稍后...</source>
      <translation>Arrêt en cours, veuillez patienter...</translation>
    </message>
    <message>
      <source>请关闭电源</source>
      <translation>Coupez l&apos;alimentation</translation>
    </message>
    <message>
      <source>日志已保存到U盘的 log 文件夹</source>
      <translation>Les journaux ont été enregistrés dans le dossier « log » de la clé USB</translation>
    </message>
  </context>
  <context>
    <name>UserInfoForm</name>
    <message>
      <source>客户使用情况</source>
      <translation>Utilisation</translation>
    </message>
    <message>
      <source>打印机总时间</source>
      <translation>Temps sous tension</translation>
    </message>
    <message>
      <source>打印总时间</source>
      <translation>Temps d&apos;impression</translation>
    </message>
    <message>
      <source>连续运行时间</source>
      <translation>En marche depuis</translation>
    </message>
    <message>
      <source>使用总结构材料</source>
      <translation>Cire modèle utilisée</translation>
    </message>
    <message>
      <source>使用总支撑材料</source>
      <translation>Cire support utilisée</translation>
    </message>
    <message>
      <source>图层已打印</source>
      <translation>Couches imprimées</translation>
    </message>
  </context>
  <context>
    <name>WarningForm</name>
    <message>
      <source>错误代码</source>
      <translation>Code d'erreur</translation>
    </message>
    <message>
      <source>事件内容</source>
      <translation>Événement</translation>
    </message>
  </context>
  <context>
    <name>DraloControl</name>
    <message>
      <source>损坏的第%1层已用上一层代替</source>
      <translation>La couche endommagée %1 a été remplacée par la couche précédente</translation>
    </message>
  </context>
  <context>
    <name>DamagedFiles</name>
    <message>
      <source>不是普通文件</source>
      <translation>pas un fichier ordinaire</translation>
    </message>
    <message>
      <source>校验值不符：标记写到一半时被中断</source>
      <translation>la valeur de contrôle ne correspond pas : le repère a été interrompu pendant son écriture</translation>
    </message>
    <message>
      <source>文件为空</source>
      <translation>fichier vide</translation>
    </message>
    <message>
      <source>不是有效的 JSON：%1（第 %2 字节，共 %3 字节）</source>
      <translation>JSON non valide : %1 (octet %2 sur %3)</translation>
    </message>
    <message>
      <source>无法打开：%1</source>
      <translation>ouverture impossible : %1</translation>
    </message>
    <message>
      <source>是 JSON 数组，不是对象</source>
      <translation>un tableau JSON, pas un objet</translation>
    </message>
    <message>
      <source>超过温控文件的 %1 字节</source>
      <translation>plus long que les %1 octets d&apos;un profil</translation>
    </message>
    <message>
      <source>%1 字节，温控文件应为 %2 字节</source>
      <translation>%1 octets, un profil en a %2</translation>
    </message>
    <message>
      <source>格式标记不是 %1</source>
      <translation>la marque de format n&apos;est pas %1</translation>
    </message>
    <message>
      <source>%1 的值为 %2</source>
      <translation>%1 vaut %2</translation>
    </message>
    <message>
      <source>%1，不是数字；已从 0 重新计数</source>
      <translation>%1, pas un nombre ; recompté depuis 0</translation>
    </message>
    <message>
      <source>任务 %1 没有 yyyy-MM-dd 格式的日期；显示为今天已完成</source>
      <translation>pas de date aaaa-MM-jj pour la tâche %1 ; affichée faite aujourd&apos;hui</translation>
    </message>
    <message>
      <source>快速检查：%1</source>
      <translation>vérification rapide : %1</translation>
    </message>
    <message>
      <source>链接指向不存在的文件：%1</source>
      <translation>lien vers un fichier inexistant : %1</translation>
    </message>
    <message>
      <source>全是零字节（共 %1 字节）</source>
      <translation>uniquement des octets nuls (%1 octets)</translation>
    </message>
    <message>
      <source>文件过大（%1 字节），不是打印机的设置文件</source>
      <translation>fichier trop grand (%1 octets), ce n&apos;est pas un fichier de réglages de l&apos;imprimante</translation>
    </message>
    <message>
      <source>是一个文件夹，不是文件</source>
      <translation>un dossier, pas un fichier</translation>
    </message>
    <message>
      <source>对象未结束</source>
      <translation>objet non terminé</translation>
    </message>
    <message>
      <source>缺少名称分隔符</source>
      <translation>séparateur de nom manquant</translation>
    </message>
    <message>
      <source>数组未结束</source>
      <translation>tableau non terminé</translation>
    </message>
    <message>
      <source>缺少值分隔符</source>
      <translation>séparateur de valeurs manquant</translation>
    </message>
    <message>
      <source>非法值</source>
      <translation>valeur non valide</translation>
    </message>
    <message>
      <source>以数字结束</source>
      <translation>fin invalide sur un nombre</translation>
    </message>
    <message>
      <source>非法数字</source>
      <translation>nombre non valide</translation>
    </message>
    <message>
      <source>非法转义序列</source>
      <translation>séquence d&apos;échappement non valide</translation>
    </message>
    <message>
      <source>非法 UTF-8 字符串</source>
      <translation>chaîne UTF-8 non valide</translation>
    </message>
    <message>
      <source>字符串未结束</source>
      <translation>chaîne non terminée</translation>
    </message>
    <message>
      <source>逗号后缺少对象</source>
      <translation>objet manquant après une virgule</translation>
    </message>
    <message>
      <source>嵌套过深</source>
      <translation>imbrication trop profonde</translation>
    </message>
    <message>
      <source>文档过大</source>
      <translation>document trop grand</translation>
    </message>
    <message>
      <source>文档末尾有多余内容</source>
      <translation>données en trop à la fin</translation>
    </message>
    <message>
      <source>不是对象</source>
      <translation>n&apos;est pas un objet</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是整数克数</source>
      <translation>&quot;%1&quot; n&apos;est pas un nombre entier de grammes</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 不是列表</source>
      <translation>&quot;%1&quot; n&apos;est pas une liste</translation>
    </message>
    <message>
      <source>&quot;%1&quot; 含有不是整数克数的值</source>
      <translation>&quot;%1&quot; contient une valeur qui n&apos;est pas un nombre entier de grammes</translation>
    </message>
    <message>
      <source>卡 %1 的预订：%2</source>
      <translation>réservation de la carte %1 : %2</translation>
    </message>
    <message>
      <source>空文件</source>
      <translation>fichier vide</translation>
    </message>
    <message>
      <source>不是打印机的数据库：既无 PrintQueue 也无 PrintHistory</source>
      <translation>pas la base de données de l&apos;imprimante : ni PrintQueue ni PrintHistory</translation>
    </message>
  </context>
  <context>
    <name>ConfigTypes</name>
    <message>
      <source>“%1” 为 %2，本机读作 0</source>
      <translation>« %1 » vaut %2, que cette imprimante lit comme 0</translation>
    </message>
    <message>
      <source>数字</source>
      <translation>nombre</translation>
    </message>
    <message>
      <source>整数</source>
      <translation>nombre entier</translation>
    </message>
    <message>
      <source>文字</source>
      <translation>texte</translation>
    </message>
    <message>
      <source>true 或 false</source>
      <translation>true ou false</translation>
    </message>
    <message>
      <source>对象</source>
      <translation>objet</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应为%3</source>
      <translation>« %1 » vaut %2 ; attendu : %3</translation>
    </message>
    <message>
      <source>；</source>
      <translation> ; </translation>
    </message>
    <message>
      <source>“%1” 为 %2，会关闭本机的安全检查，应大于 0</source>
      <translation>« %1 » vaut %2, ce qui désactiverait un contrôle de sécurité de cette machine ; il doit être supérieur à 0</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应不小于 %3</source>
      <translation>« %1 » vaut %2, devrait être au moins %3</translation>
    </message>
    <message>
      <source>“%1” 为 %2，应在 %3 至 %4 之间</source>
      <translation>« %1 » vaut %2, devrait être entre %3 et %4</translation>
    </message>
    <message>
      <source>空</source>
      <translation>vide</translation>
    </message>
  </context>
  <context>
    <name>JsonConfig</name>
    <message>
      <source>文件不存在</source>
      <translation>le fichier n'existe pas</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>endommagé : %1</translation>
    </message>
    <message>
      <source>已损坏：%1，已另存为 %2</source>
      <translation>endommagé : %1, conservé sous %2</translation>
    </message>
    <message>
      <source>；从 0 重新计数</source>
      <translation> ; recompté à partir de 0</translation>
    </message>
  </context>
  <context>
    <name>TempCtl</name>
    <message>
      <source>文件不存在</source>
      <translation>le fichier n'existe pas</translation>
    </message>
    <message>
      <source>已损坏：%1</source>
      <translation>endommagé : %1</translation>
    </message>
  </context>
  <context>
    <name>MachineFiles</name>
    <message>
      <source>“NozzleFullValue” 缺少 %1</source>
      <translation>« NozzleFullValue » ne contient pas %1</translation>
    </message>
    <message>
      <source>不能打印：文件 %1 无法使用（%2）</source>
      <translation>Impression impossible : le fichier %1 est inutilisable (%2)</translation>
    </message>
  </context>
  <context>
    <name>PrintParamsCheck</name>
    <message>
      <source>每遍打印前的等待 waitXTimeout=%1 ms 超出本机范围（0 至 %2 ms）</source>
      <translation>La pause avant chaque passe waitXTimeout=%1 ms est hors de la plage de cette machine (0 à %2 ms)</translation>
    </message>
    <message>
      <source>打印参数 %1 缺失或不是数字</source>
      <translation>Le paramètre d'impression %1 est absent ou n'est pas un nombre</translation>
    </message>
    <message>
      <source>分辨率 %1=%2 超出本机范围（1 至 %3 dpi）</source>
      <translation>La résolution %1=%2 est hors de la plage de cette machine (1 à %3 dpi)</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 不是可打印的层厚</source>
      <translation>L'épaisseur de couche layerHeight=%1 mm n'est pas imprimable</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1：模型没有可打印的层</source>
      <translation>Nombre de couches layerCnt=%1 : le modèle n'a aucune couche à imprimer</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 超出本机可打印的 %2 层（层厚 %3 mm，Z 行程 %4 mm）</source>
      <translation>Le nombre de couches layerCnt=%1 dépasse les %2 couches que cette machine peut imprimer (épaisseur %3 mm, course Z %4 mm)</translation>
    </message>
    <message>
      <source>打印遍数 passCnt=%1 超出本机范围（%2 至 %3）</source>
      <translation>Le nombre de passes passCnt=%1 est hors de la plage de cette machine (%2 à %3)</translation>
    </message>
    <message>
      <source>图像尺寸 %1=%2 不是可打印的尺寸</source>
      <translation>La taille d'image %1=%2 n'est pas imprimable</translation>
    </message>
    <message>
      <source>图像行数 pixelsY=%1 超过 %2 遍打印的 %3 行</source>
      <translation>Les lignes d'image pixelsY=%1 dépassent les %3 lignes imprimées en %2 passes</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）不是可打印的层尺寸</source>
      <translation>%1 x %2 pixels (pixelsX, pixelsY) n'est pas une taille de couche imprimable</translation>
    </message>
    <message>
      <source>图像宽度 %1 像素（pixelsX 加两侧 extraBlankPixel）在 %2 dpi 下为 %3 mm，超出平台的 %4 mm</source>
      <translation>La largeur d'image de %1 pixels (pixelsX et extraBlankPixel des deux côtés) à %2 dpi fait %3 mm, plus que les %4 mm de la plateforme</translation>
    </message>
    <message>
      <source>%1 x %2 像素（pixelsX、pixelsY）的层图像超过 %3 MiB</source>
      <translation>Les images de couche de %1 x %2 pixels (pixelsX, pixelsY) dépassent %3 Mio</translation>
    </message>
    <message>
      <source>打印参数无法读取</source>
      <translation>Les paramètres d'impression sont illisibles</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”是一个节：打印参数只能写在顶层</source>
      <translation>La ligne %1 des paramètres d'impression, « %2 », est une section : les paramètres d'impression ne peuvent être écrits qu'au niveau supérieur</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”重复了第 %3 行的键</source>
      <translation>La ligne %1 des paramètres d'impression, « %2 », répète la clé de la ligne %3</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的键含有字母、数字和 _ 以外的字符（转义）</source>
      <translation>La clé de la ligne %1 des paramètres d'impression, « %2 », contient des caractères autres que lettres, chiffres et _ (échappements)</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”的值含有转义、引号、逗号、分号或控制字符</source>
      <translation>La valeur de la ligne %1 des paramètres d'impression, « %2 », contient un échappement, un guillemet, une virgule, un point-virgule ou un caractère de contrôle</translation>
    </message>
    <message>
      <source>打印参数第 %1 行“%2”不是“键=值”</source>
      <translation>La ligne %1 des paramètres d'impression, « %2 », n'est pas « clé=valeur »</translation>
    </message>
    <message>
      <source>层厚 layerHeight=%1 mm 超出 Z 行程 %2 mm</source>
      <translation>L'épaisseur de couche layerHeight=%1 mm dépasse la course Z de %2 mm</translation>
    </message>
    <message>
      <source>层数 layerCnt=%1 不是整数</source>
      <translation>Le nombre de couches layerCnt=%1 n'est pas un nombre entier</translation>
    </message>
    <message>
      <source>模型尺寸 %1=%2 mm 超出本机范围（0 至 %3 mm）</source>
      <translation>La taille du modèle %1=%2 mm est hors de la plage de cette machine (0 à %3 mm)</translation>
    </message>
  </context>
  <context>
    <name>MachineActionLock</name>
    <message>
      <source>远程客户端 %1</source>
      <translation>le client distant %1</translation>
    </message>
    <message>
      <source>打印任务 %1</source>
      <translation>la tâche d&apos;impression %1</translation>
    </message>
    <message>
      <source>诊断页面的测试</source>
      <translation>le test de la page de diagnostic</translation>
    </message>
  </context>
</TS>
