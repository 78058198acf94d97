<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>GalleryWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Ver 1.0.0</source>
        <translation>Ver 1.0.0</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>        客製化按鈕(您可以自行設定按鈕)</source>
        <translation>        客製化按鈕(您可以自行設定按鈕)</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>打開選單</source>
        <translation>打開選單</translation>
    </message>
    <message>
        <source>關閉選單</source>
        <translation>關閉選單</translation>
    </message>
    <message>
        <source>相簿</source>
        <translation>相簿</translation>
    </message>
    <message>
        <source>1.  將Zevrin插入Switch 或 PS5 HDMI插孔</source>
        <translation>1.  將Zevrin插入Switch 或 PS5 HDMI插孔</translation>
    </message>
    <message>
        <source>2.  將Switch插入底座或將PS5關機</source>
        <translation>2.  將Switch插入底座或將PS5關機</translation>
    </message>
    <message>
        <source>3.  使用USB Type C線與筆電進行連接</source>
        <translation>3.  使用USB Type C線與筆電進行連接</translation>
    </message>
    <message>
        <source>FHD 30 fps</source>
        <translation>FHD 30 fps</translation>
    </message>
    <message>
        <source>Rec 00:00:00</source>
        <translation>Rec 00:00:00</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>version</source>
        <translation>version</translation>
    </message>
    <message>
        <source>C:</source>
        <translation>C:</translation>
    </message>
    <message>
        <source>磁碟空間不足或無法寫入，錄影已停止</source>
        <translation>磁碟空間不足或無法寫入，錄影已停止</translation>
    </message>
    <message>
        <source>chooseOutputDir</source>
        <translation>選擇匯出資料夾</translation>
    </message>
    <message>
        <source>Zevrin 已在執行中</source>
        <translation>Zevrin 已在執行中</translation>
    </message>
    <message>
        <source>匯出位置 %1 是檔案而不是資料夾，錄影與截圖改存到 %2</source>
        <translation>匯出位置 %1 是檔案而不是資料夾，錄影與截圖改存到 %2</translation>
    </message>
    <message>
        <source>找不到匯出資料夾 %1，錄影與截圖改存到 %2，資料夾回來後會再存到那裡</source>
        <translation>找不到匯出資料夾 %1，錄影與截圖改存到 %2，資料夾回來後會再存到那裡</translation>
    </message>
    <message>
        <source>截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存</source>
        <translation>截圖無法存到 %1（資料夾不存在或無法寫入），這張截圖沒有保存</translation>
    </message>
    <message>
        <source>錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好</source>
        <translation>錄影無法存到 %1（資料夾不存在或無法寫入），錄影已保留，下次啟動時會存好</translation>
    </message>
    <message>
        <source>每次啟動時傳送兩則匿名使用報告？</source>
        <translation>每次啟動時傳送兩則匿名使用報告？</translation>
    </message>
    <message>
        <source>允許</source>
        <translation>允許</translation>
    </message>
    <message>
        <source>不用了</source>
        <translation>不用了</translation>
    </message>
    <message>
        <source>傳送匿名使用報告（每次啟動兩則）</source>
        <translation>傳送匿名使用報告（每次啟動兩則）</translation>
    </message>
    <message>
        <source>已由 Zevrin.ini 的 analyticsEnabled=false 關閉</source>
        <translation>已由 Zevrin.ini 的 analyticsEnabled=false 關閉</translation>
    </message>
    <message>
        <source>正在顯示即時畫面</source>
        <translation>正在顯示即時畫面</translation>
    </message>
    <message>
        <source>錄影已儲存</source>
        <translation>錄影已儲存</translation>
    </message>
    <message>
        <source>%1 在 %2</source>
        <translation>%1 在 %2</translation>
    </message>
    <message>
        <source>開啟資料夾</source>
        <translation>開啟資料夾</translation>
    </message>
    <message>
        <source>在檔案管理員中開啟匯出資料夾</source>
        <translation>在檔案管理員中開啟匯出資料夾</translation>
    </message>
    <message>
        <source>正在掃描匯出資料夾…</source>
        <translation>正在掃描匯出資料夾…</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>系統效能不足導致錄影中止，請將關閉系統其他程式或更換較高等級電腦</source>
        <translation>系統效能不足導致錄影中止，請將關閉系統其他程式或更換較高等級電腦</translation>
    </message>
    <message>
        <source>關閉設定</source>
        <translation>關閉設定</translation>
    </message>
    <message>
        <source>設定切換模式的按鍵</source>
        <translation>設定切換模式的按鍵</translation>
    </message>
    <message>
        <source>設定錄影的按鍵</source>
        <translation>設定錄影的按鍵</translation>
    </message>
    <message>
        <source>設定截圖的按鍵</source>
        <translation>設定截圖的按鍵</translation>
    </message>
    <message>
        <source>顯示畫面速率</source>
        <translation>顯示畫面速率</translation>
    </message>
    <message>
        <source>開啟選單</source>
        <translation>開啟選單</translation>
    </message>
    <message>
        <source>收起選單</source>
        <translation>收起選單</translation>
    </message>
    <message>
        <source>錄影時間</source>
        <translation>錄影時間</translation>
    </message>
    <message>
        <source>畫面速率</source>
        <translation>畫面速率</translation>
    </message>
    <message>
        <source>擷取模式 1080p 60 fps</source>
        <translation>擷取模式 1080p 60 fps</translation>
    </message>
    <message>
        <source>擷取模式 1080p 30 fps</source>
        <translation>擷取模式 1080p 30 fps</translation>
    </message>
    <message>
        <source>擷取模式 720p 60 fps</source>
        <translation>擷取模式 720p 60 fps</translation>
    </message>
    <message>
        <source>開啟麥克風</source>
        <translation>開啟麥克風</translation>
    </message>
    <message>
        <source>關閉麥克風</source>
        <translation>關閉麥克風</translation>
    </message>
    <message>
        <source>開啟聲音</source>
        <translation>開啟聲音</translation>
    </message>
    <message>
        <source>關閉聲音</source>
        <translation>關閉聲音</translation>
    </message>
    <message>
        <source>錄影</source>
        <translation>錄影</translation>
    </message>
    <message>
        <source>截圖</source>
        <translation>截圖</translation>
    </message>
    <message>
        <source>開啟相簿</source>
        <translation>開啟相簿</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>關閉相簿</source>
        <translation>關閉相簿</translation>
    </message>
    <message>
        <source>關閉預覽</source>
        <translation>關閉預覽</translation>
    </message>
    <message>
        <source>開啟這個檔案</source>
        <translation>開啟這個檔案</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>對比</source>
        <translation>對比</translation>
    </message>
    <message>
        <source>麥克風音量</source>
        <translation>麥克風音量</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>下一個擷取模式</source>
        <translation>下一個擷取模式</translation>
    </message>
    <message>
        <source>無法開啟 %1（權限不足）：請將您的使用者加入 video 群組，然後重新登入</source>
        <translation>無法開啟 %1（權限不足）：請將您的使用者加入 video 群組，然後重新登入</translation>
    </message>
    <message>
        <source>No signal</source>
        <translation>無訊號</translation>
    </message>
</context>
<context>
    <name>LiveView</name>
    <message>
        <source>OpenGL view</source>
        <translation>OpenGL 畫面</translation>
    </message>
    <message>
        <source>software view</source>
        <translation>軟體繪製畫面</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空白）</translation>
    </message>
    <message>
        <source>The disk of %1 is full: the recording could not be saved there. It is kept and saved at the next start.</source>
        <translation>%1 所在的磁碟已滿，錄影無法存到那裡。錄影已保留，下次啟動時會存好</translation>
    </message>
    <message>
        <source>The settings cannot be saved to %1: changes last until Zevrin is closed.</source>
        <translation>設定無法存到 %1，變更只保留到 Zevrin 關閉為止</translation>
    </message>
    <message>
        <source>Zevrin</source>
        <translation>Zevrin</translation>
    </message>
</context>
<context>
    <name>RecordingControl</name>
    <message>
        <source>Saving…</source>
        <translation>儲存中…</translation>
    </message>
    <message>
        <source>Still saving the last recording…</source>
        <translation>仍在儲存上一段錄影…</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>已儲存</translation>
    </message>
    <message>
        <source>The capture mode changed: the recording was stopped and saved</source>
        <translation>擷取模式已變更，錄影已停止並儲存</translation>
    </message>
    <message>
        <source>Nothing can be recorded: no folder takes the recording&apos;s temporary files (%1)</source>
        <translation>無法錄影：沒有資料夾能存放錄影的暫存檔（%1）</translation>
    </message>
    <message>
        <source>Zevrin</source>
        <translation>Zevrin</translation>
    </message>
</context>
<context>
    <name>ReplayControls</name>
    <message>
        <source>Start recordings %1 s early</source>
        <translation>錄影提前 %1 秒開始</translation>
    </message>
    <message>
        <source>A recording started while the replay runs begins with the replay's seconds</source>
        <translation>重播執行時開始的錄影，會從重播保留的秒數開始</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>重播</translation>
    </message>
    <message>
        <source>Save replay</source>
        <translation>儲存重播</translation>
    </message>
    <message>
        <source>Saves the replay's last seconds; with Shift held, the whole window again</source>
        <translation>儲存重播的最後幾秒；按住 Shift 則再次儲存整段</translation>
    </message>
    <message>
        <source>Instant replay</source>
        <translation>即時重播</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>The seconds the replay keeps</source>
        <translation>重播保留的秒數</translation>
    </message>
    <message>
        <source>Saved the last %1 s</source>
        <translation>已儲存最後 %1 秒</translation>
    </message>
    <message>
        <source>Nothing new since the last save (hold Shift to save the whole replay again)</source>
        <translation>上次儲存後沒有新的畫面（按住 Shift 可再次儲存整段重播）</translation>
    </message>
    <message>
        <source>Nothing to save yet: the replay holds no picture</source>
        <translation>尚無可儲存的內容：重播裡還沒有畫面</translation>
    </message>
    <message>
        <source>The computer cannot keep up with the instant replay: it is switched off</source>
        <translation>電腦效能不足，無法進行即時重播，即時重播已關閉</translation>
    </message>
    <message>
        <source>The replay could not be saved in %1 (the folder is missing or cannot be written to); nothing was saved</source>
        <translation>重播無法存到 %1（資料夾不存在或無法寫入），沒有保存</translation>
    </message>
    <message>
        <source>The replay could not be written (the disk is full or cannot be written to); nothing was saved</source>
        <translation>重播無法寫入（磁碟空間不足或無法寫入），沒有保存</translation>
    </message>
</context>
<context>
    <name>RecordingSession</name>
    <message>
        <source>The dongle stopped sending pictures; the recording was saved up to %1</source>
        <translation>擷取器停止傳送畫面；錄影已儲存至 %1</translation>
    </message>
    <message>
        <source>The dongle was unplugged; the recording was saved up to %1</source>
        <translation>擷取器已拔除；錄影已儲存至 %1</translation>
    </message>
</context>
</TS>
