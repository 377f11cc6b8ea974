<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CommandLine</name>
    <message>
        <source>--lang needs en or zh_TW</source>
        <translation>--lang needs en or zh_TW</translation>
    </message>
    <message>
        <source>%1 cannot be combined with the other mode given</source>
        <translation>%1 cannot be combined with the other mode given</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>--tick-ms needs a whole number of milliseconds from 1 to 1000</source>
        <translation>--tick-ms needs a whole number of milliseconds from 1 to 1000</translation>
    </message>
    <message>
        <source>--key-budget needs a whole number of records from 0 (no limit) to 1000000000</source>
        <translation>--key-budget needs a whole number of records from 0 (no limit) to 1000000000</translation>
    </message>
    <message>
        <source>--summary-step needs a whole number of rows from 1 to 1000000000</source>
        <translation>--summary-step needs a whole number of rows from 1 to 1000000000</translation>
    </message>
    <message>
        <source>unknown argument: %1</source>
        <translation>unknown argument: %1</translation>
    </message>
    <message>
        <source>--interface and --raw-socket apply to live capture only</source>
        <translation>--interface and --raw-socket apply to live capture only</translation>
    </message>
    <message>
        <source>--append applies to --read only</source>
        <translation>--append applies to --read only</translation>
    </message>
    <message>
        <source>--summary-step applies to --build-summaries only</source>
        <translation>--summary-step applies to --build-summaries only</translation>
    </message>
    <message>
        <source>Try trafview --help.</source>
        <translation>Try trafview --help.</translation>
    </message>
    <message>
        <source>--db needs a file name</source>
        <translation>--db needs a file name</translation>
    </message>
    <message>
        <source>unknown argument %1</source>
        <translation>unknown argument %1</translation>
    </message>
    <message>
        <source>Usage:
  trafview [--db FILE]                 the viewer window (default file: ./ovethpacket.sqlite)
                                       FILE may be a PostgreSQL URI: postgresql://user@host/dbname
  trafview --export VIEW [options]     write a view&apos;s rows to standard output or --out FILE
  trafview --help

Export options:
  --from yyyy/mm/dd  --to yyyy/mm/dd (default: --from)  --mode send|rec (default send)
  --top N (positive, default 10)  --user IP,MAC  --hour HH  --page P
  --format csv|json|pdf|xlsx (default csv; pdf and xlsx: report views)  --out FILE  --db FILE
Exit status: 0 done, 1 a database or output problem, 2 a bad argument.

Language (windows, CSV column titles, reports and messages):
  --lang en|zh_TW  (default: the user&apos;s interface languages; Chinese when none is English)

Views:
</source>
        <translation>Usage:
  trafview [--db FILE]                 the viewer window (default file: ./ovethpacket.sqlite)
                                       FILE may be a PostgreSQL URI: postgresql://user@host/dbname
  trafview --export VIEW [options]     write a view&apos;s rows to standard output or --out FILE
  trafview --help

Export options:
  --from yyyy/mm/dd  --to yyyy/mm/dd (default: --from)  --mode send|rec (default send)
  --top N (positive, default 10)  --user IP,MAC  --hour HH  --page P
  --format csv|json|pdf|xlsx (default csv; pdf and xlsx: report views)  --out FILE  --db FILE
Exit status: 0 done, 1 a database or output problem, 2 a bad argument.

Language (windows, CSV column titles, reports and messages):
  --lang en|zh_TW  (default: the user&apos;s interface languages; Chinese when none is English)

Views:
</translation>
    </message>
    <message>
        <source>--ipv4-only applies to capture and --read only</source>
        <translation>--ipv4-only applies to capture and --read only</translation>
    </message>
    <message>
        <source>Usage:
  trafcap [--ipv4-only] [--db FILE] [--prefixes FILE] [--settings DIR]
      the collector window
  trafcap --headless [--interface NAME] [--raw-socket] [--no-lookups] [--ipv4-only] [--key-budget N] [--db FILE] [--prefixes FILE] [--settings DIR]
      collect without a window until SIGINT or SIGTERM
  trafcap --read CAPTURE [--append] [--lookups] [--ipv4-only] [--key-budget N] [--db FILE] [--prefixes FILE] [--settings DIR]
      replay a capture file (pcap or pcapng) on its own clock, then exit
  trafcap --build-summaries [--db FILE] [--settings DIR]
      bring the daily summaries of an existing database up to date, then exit
      (the collector also keeps them up to date by itself while it runs)
  trafcap --list-interfaces | --help | --version
One collector (window, --headless, --read) per database file: a second one is refused.
Several collectors may write to one PostgreSQL database at once.
Exit status: 0 done; 1 a file, interface, privilege or database problem (one line on stderr), or
headless collection that ended with traffic rows not written (its last line counts them); 2 a usage
error; 130 or 143 a replay or a summaries&apos; build stopped by SIGINT or SIGTERM.

Options:
  --db FILE|URI     traffic database: an SQLite file, or a PostgreSQL URI
                    postgresql://user@host:port/dbname?sslmode=... or connection string
                    &quot;host=... dbname=...&quot; (password from ~/.pgpass, PGPASSFILE or a service
                    file: one with a password or sslpassword is refused); default: the
                    settings&apos; dburl, else apppath + ovethpacket.sqlite
  --prefixes FILE   local network prefixes (default: apppath + kestromip.txt);
                    --headless and --read refuse to run without it
  --settings DIR    folder of the settings files, instead of /etc/xdg
  --interface NAME  adapter to capture on (default: the remembered one, else the first)
  --raw-socket      capture through a packet socket instead of libpcap (on an interface
                    without IPv4, through its IPv6 address)
  --append          replay into a database that already holds rows of the capture&apos;s dates
                    (refused without it: the capture was most likely replayed before)
  --lookups         name hosts by reverse lookup during a replay (off by default)
  --no-lookups      no reverse lookups during live capture (hosts stay unnamed)
  --key-budget N    records held before an early flush, live and in a replay (default 250000;
                    0: no limit)
  --ipv4-only       count IPv4 traffic only, as the setting ipv6=0 does (IPv6 is counted by default)
  --lang en|zh_TW   language of the window and its messages (default: the user&apos;s interface
                    languages; Chinese when none is English)

For testing:
  --tick-ms N       the flush tick in milliseconds instead of 1000 (a flush every 61 ticks)
  --summary-step N  rows --build-summaries adds per transaction (default 20000)
</source>
        <translation>Usage:
  trafcap [--ipv4-only] [--db FILE] [--prefixes FILE] [--settings DIR]
      the collector window
  trafcap --headless [--interface NAME] [--raw-socket] [--no-lookups] [--ipv4-only] [--key-budget N] [--db FILE] [--prefixes FILE] [--settings DIR]
      collect without a window until SIGINT or SIGTERM
  trafcap --read CAPTURE [--append] [--lookups] [--ipv4-only] [--key-budget N] [--db FILE] [--prefixes FILE] [--settings DIR]
      replay a capture file (pcap or pcapng) on its own clock, then exit
  trafcap --build-summaries [--db FILE] [--settings DIR]
      bring the daily summaries of an existing database up to date, then exit
      (the collector also keeps them up to date by itself while it runs)
  trafcap --list-interfaces | --help | --version
One collector (window, --headless, --read) per database file: a second one is refused.
Several collectors may write to one PostgreSQL database at once.
Exit status: 0 done; 1 a file, interface, privilege or database problem (one line on stderr), or
headless collection that ended with traffic rows not written (its last line counts them); 2 a usage
error; 130 or 143 a replay or a summaries&apos; build stopped by SIGINT or SIGTERM.

Options:
  --db FILE|URI     traffic database: an SQLite file, or a PostgreSQL URI
                    postgresql://user@host:port/dbname?sslmode=... or connection string
                    &quot;host=... dbname=...&quot; (password from ~/.pgpass, PGPASSFILE or a service
                    file: one with a password or sslpassword is refused); default: the
                    settings&apos; dburl, else apppath + ovethpacket.sqlite
  --prefixes FILE   local network prefixes (default: apppath + kestromip.txt);
                    --headless and --read refuse to run without it
  --settings DIR    folder of the settings files, instead of /etc/xdg
  --interface NAME  adapter to capture on (default: the remembered one, else the first)
  --raw-socket      capture through a packet socket instead of libpcap (on an interface
                    without IPv4, through its IPv6 address)
  --append          replay into a database that already holds rows of the capture&apos;s dates
                    (refused without it: the capture was most likely replayed before)
  --lookups         name hosts by reverse lookup during a replay (off by default)
  --no-lookups      no reverse lookups during live capture (hosts stay unnamed)
  --key-budget N    records held before an early flush, live and in a replay (default 250000;
                    0: no limit)
  --ipv4-only       count IPv4 traffic only, as the setting ipv6=0 does (IPv6 is counted by default)
  --lang en|zh_TW   language of the window and its messages (default: the user&apos;s interface
                    languages; Chinese when none is English)

For testing:
  --tick-ms N       the flush tick in milliseconds instead of 1000 (a flush every 61 ticks)
  --summary-step N  rows --build-summaries adds per transaction (default 20000)
</translation>
    </message>
    <message>
        <source>--export needs a view name: %1</source>
        <translation>--export needs a view name: %1</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 is given twice</translation>
    </message>
    <message>
        <source>unknown view &quot;%1&quot;; the views are: %2</source>
        <translation>unknown view &quot;%1&quot;; the views are: %2</translation>
    </message>
    <message>
        <source>the view %1 takes no %2</source>
        <translation>the view %1 takes no %2</translation>
    </message>
    <message>
        <source>the view %1 needs --from yyyy/mm/dd</source>
        <translation>the view %1 needs --from yyyy/mm/dd</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a date of the form yyyy/mm/dd</source>
        <translation>&quot;%1&quot; is not a date of the form yyyy/mm/dd</translation>
    </message>
    <message>
        <source>--to %1 is before --from %2</source>
        <translation>--to %1 is before --from %2</translation>
    </message>
    <message>
        <source>--mode is send or rec, not &quot;%1&quot;</source>
        <translation>--mode is send or rec, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--top needs a positive whole number, not &quot;%1&quot;</source>
        <translation>--top needs a positive whole number, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the view %1 needs --user IP,MAC</source>
        <translation>the view %1 needs --user IP,MAC</translation>
    </message>
    <message>
        <source>--user needs an IPv4 or IPv6 address and a hardware address (192.168.1.10,00-11-22-33-44-55), not &quot;%1&quot;</source>
        <translation>--user needs an IPv4 or IPv6 address and a hardware address (192.168.1.10,00-11-22-33-44-55), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the view %1 needs --hour HH</source>
        <translation>the view %1 needs --hour HH</translation>
    </message>
    <message>
        <source>--hour is two digits from 00 to 23, not &quot;%1&quot;</source>
        <translation>--hour is two digits from 00 to 23, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--page needs a positive whole number, not &quot;%1&quot;</source>
        <translation>--page needs a positive whole number, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--format is csv, json, xlsx or pdf, not &quot;%1&quot;</source>
        <translation>--format is csv, json, xlsx or pdf, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the view %1 has no printed report; --format %2 is for the views %3</source>
        <translation>the view %1 has no printed report; --format %2 is for the views %3</translation>
    </message>
</context>
<context>
    <name>DailyServiceReports</name>
    <message>
        <source>使用者每日流量統計</source>
        <translation>Daily Traffic per User</translation>
    </message>
    <message>
        <source>統計日期:</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>電腦名稱</source>
        <translation>Host Name</translation>
    </message>
    <message>
        <source>流量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>封包</source>
        <translation>Packets</translation>
    </message>
    <message>
        <source>服務統計</source>
        <translation>Services</translation>
    </message>
    <message>
        <source>統計日期區間:</source>
        <translation>Date range:</translation>
    </message>
    <message>
        <source>服務名稱</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>流量百分比</source>
        <translation>Volume %</translation>
    </message>
</context>
<context>
    <name>DatabaseCheck</name>
    <message>
        <source>權限不足,無法進入資料夾 %1</source>
        <translation>permission denied: this user may not enter the folder %1</translation>
    </message>
    <message>
        <source>找不到資料庫檔案 %1</source>
        <translation>The database file %1 does not exist</translation>
    </message>
    <message>
        <source>無法讀取資料庫檔案 %1:%2</source>
        <translation>Cannot read the database file %1: %2</translation>
    </message>
    <message>
        <source>這是一個資料夾</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>資料庫檔案 %1 是空的(0 位元組),沒有任何資料表</source>
        <translation>The database file %1 is empty (0 bytes) and has no tables</translation>
    </message>
    <message>
        <source>檔案 %1 不是 SQLite 資料庫</source>
        <translation>The file %1 is not an SQLite database</translation>
    </message>
    <message>
        <source>無法開啟資料庫 %1:%2</source>
        <translation>Cannot open the database %1: %2</translation>
    </message>
    <message>
        <source>無法讀取資料庫 %1 的流量資料表 ov_traffic:%2</source>
        <translation>Cannot read the traffic table ov_traffic of the database %1: %2</translation>
    </message>
</context>
<context>
    <name>ReportLayout</name>
    <message>
        <source>傳送流量</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收流量</source>
        <translation>Received</translation>
    </message>
</context>
<context>
    <name>ServiceNamesQuery</name>
    <message>
        <source>服務名稱</source>
        <translation>Service</translation>
    </message>
</context>
<context>
    <name>ServiceQueries</name>
    <message>
        <source>服務名稱</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>流量百分比</source>
        <translation>Volume %</translation>
    </message>
</context>
<context>
    <name>ShareSlices</name>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
</context>
<context>
    <name>ShowMsg</name>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>訊息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>錯誤</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>StatisticsQuery</name>
    <message>
        <source>流量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>封包</source>
        <translation>Packets</translation>
    </message>
</context>
<context>
    <name>TChildForm</name>
    <message>
        <source>是否確定關閉 %1視窗</source>
        <translation>Close the window %1?</translation>
    </message>
</context>
<context>
    <name>TNotice</name>
    <message>
        <source>設定：%1</source>
        <translation>Settings: %1</translation>
    </message>
    <message>
        <source>設定 ipv6 的值 &quot;%1&quot; 不被接受：只能是 1 或 0（on 或 off）；仍然計算 IPv6</source>
        <translation>ipv6 &quot;%1&quot; is refused: it must be 1 or 0 (on or off); IPv6 is counted</translation>
    </message>
    <message>
        <source>設定 monitoreth 不是數字：&quot;%1&quot;</source>
        <translation>monitoreth is not a number: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>無法開始監視：%1</source>
        <translation>Could not start monitoring: %1</translation>
    </message>
    <message>
        <source>無法讀取本機網段檔 %1</source>
        <translation>Cannot read the local prefix file %1</translation>
    </message>
    <message>
        <source>本機網段檔 %1 不存在</source>
        <translation>The local prefix file %1 does not exist</translation>
    </message>
    <message>
        <source>本機網段檔 %1 不存在：每一列流量都會記為 &quot;in&quot;</source>
        <translation>The local prefix file %1 does not exist: every row is stored as &quot;in&quot;</translation>
    </message>
    <message>
        <source>本機網段檔 %1 沒有列出任何網段：每一列流量都會記為 &quot;in&quot;</source>
        <translation>The local prefix file %1 lists no network: every row is stored as &quot;in&quot;</translation>
    </message>
    <message>
        <source>%1；等待資料庫解除鎖定</source>
        <translation>%1; waiting for it</translation>
    </message>
    <message>
        <source>無法使用資料庫：%1</source>
        <extracomment>%1 is the database&apos;s own English text, which says what failed: in English the line is that text alone.</extracomment>
        <translation>%1</translation>
    </message>
    <message>
        <source>無法載入封包擷取程式庫（%1）；改用原始通訊端擷取</source>
        <translation>The capture library cannot be loaded (%1); capture runs through the raw socket</translation>
    </message>
    <message>
        <source>資料庫 %1 恢復寫入；等待中的流量依序寫入</source>
        <translation>The traffic database %1 takes writes again; the waiting flushes are written in order</translation>
    </message>
    <message>
        <source>一批 %1 列流量已由先前未獲確認的寫入存入，不再重寫</source>
        <translation>A flush of %1 traffic rows was found stored by its earlier try, whose commit was not confirmed; it is not written again</translation>
    </message>
    <message>
        <source>最近一分鐘的流量：%1</source>
        <translation>Recent traffic: %1</translation>
    </message>
    <message>
        <source>寫入 %1 列流量失敗，稍後重試（%2 批等待中）：%3</source>
        <translation>Writing %1 traffic rows failed, will retry (%2 flushes waiting): %3</translation>
    </message>
    <message>
        <source>捨棄一批提前寫入的 %1 列流量：已有 %2 批在等待資料庫</source>
        <translation>Dropped an early flush of %1 traffic rows: %2 flushes are already waiting for the database</translation>
    </message>
    <message>
        <source>捨棄一批 %1 列流量：已有 %2 批在等待資料庫</source>
        <translation>Dropped a flush of %1 traffic rows: %2 flushes are already waiting for the database</translation>
    </message>
    <message>
        <source>設定 logday 的值 &quot;%1&quot; 不被接受：必須是 1 以上的整數天數；不清除任何資料</source>
        <translation>logday &quot;%1&quot; is refused: it must be a whole number of days, 1 or more; nothing is purged</translation>
    </message>
    <message>
        <source>清除舊資料失敗：%1</source>
        <extracomment>%1 is the database&apos;s own English text, which says what failed: in English the line is that text alone.</extracomment>
        <translation>%1</translation>
    </message>
    <message>
        <source>已清除 %2 及更早的 %1 列流量：%3</source>
        <translation>Purged %1 traffic rows dated %2 or earlier: %3</translation>
    </message>
    <message>
        <source>查詢主機名稱失敗：%1</source>
        <translation>Host-name fill failed: %1</translation>
    </message>
    <message>
        <source>%1 小時 %2 分</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>1 天 %1 小時 %2 分</source>
        <translation>1 day %1 h %2 min</translation>
    </message>
    <message>
        <source>%1 天 %2 小時 %3 分</source>
        <translation>%1 days %2 h %3 min</translation>
    </message>
    <message>
        <source>系統時鐘往回跳了 %1（約從 %2 跳到 %3）</source>
        <translation>The wall clock jumped back by %1 (from about %2 to %3)</translation>
    </message>
    <message>
        <source>系統時鐘往前跳了 %1（約從 %2 跳到 %3）；直到下次啟動，清除舊資料都以穩定時鐘的 %4 計算日期</source>
        <translation>The wall clock jumped forward by %1 (from about %2 to %3); the purge counts days from the steady clock, %4, until the next start</translation>
    </message>
    <message>
        <source>每日摘要：%1</source>
        <extracomment>%1 is the database&apos;s own English text, which says what failed: in English the line is that text alone.</extracomment>
        <translation>%1</translation>
    </message>
    <message>
        <source>每日摘要與流量表不再相符，從流量表的第一列重新建立</source>
        <translation>Summaries rebuilt: they no longer matched the traffic table, so they are built again from its first row</translation>
    </message>
    <message>
        <source>%1 的每日摘要已重新加總：另一個程式變更了當天的流量</source>
        <translation>Summaries of %1 summed again: another program had changed that day&apos;s traffic</translation>
    </message>
    <message>
        <source>每日摘要已是最新：%2 秒內加入 %1 列</source>
        <translation>Summaries up to date: %1 rows added in %2 s</translation>
    </message>
    <message>
        <source>資料庫的結構有了變更，變更時流量表的觸發程序可能未生效：%1 天的每日摘要重新加總</source>
        <translation>The database&apos;s schema changed, and a change may have passed the traffic table&apos;s triggers by: the summaries of %1 days are summed again</translation>
    </message>
    <message>
        <source>%1 的每日摘要與流量表不符（變更時觸發程序未生效），重新加總</source>
        <translation>The summaries of %1 differed from its traffic (changed with the triggers off); that day is summed again</translation>
    </message>
    <message>
        <source>每日摘要已建立到 %1</source>
        <translation>Summaries built up to %1</translation>
    </message>
</context>
<context>
    <name>TOpenDatabaseDialog</name>
    <message>
        <source>開啟資料庫</source>
        <translation>Open Database</translation>
    </message>
    <message>
        <source>SQLite 資料庫檔案,或 PostgreSQL 資料庫的 URI:</source>
        <translation>An SQLite database file, or the URI of a PostgreSQL database:</translation>
    </message>
    <message>
        <source>瀏覽...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>選擇一個 SQLite 資料庫檔案</source>
        <translation>Choose an SQLite database file</translation>
    </message>
    <message>
        <source>PostgreSQL 的密碼請放在 ~/.pgpass,不要寫在 URI 裡。</source>
        <translation>Keep a PostgreSQL password in ~/.pgpass, not in the URI.</translation>
    </message>
    <message>
        <source>開啟</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>SQLite 資料庫 (*.sqlite *.sqlite3 *.db);;所有檔案 (*)</source>
        <translation>SQLite databases (*.sqlite *.sqlite3 *.db);;All files (*)</translation>
    </message>
</context>
<context>
    <name>TPacketLogModel</name>
    <message>
        <source>時間</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>來源IP:Port</source>
        <translation>Source IP:Port</translation>
    </message>
    <message>
        <source>目地IP:Port</source>
        <translation>Destination IP:Port</translation>
    </message>
    <message>
        <source>服務名稱</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>Data長度</source>
        <translation>Data Length</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
</context>
<context>
    <name>TRecentTrafficModel</name>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>來源IP</source>
        <translation>Source IP</translation>
    </message>
    <message>
        <source>目地IP</source>
        <translation>Destination IP</translation>
    </message>
    <message>
        <source>TYPE</source>
        <translation>TYPE</translation>
    </message>
    <message>
        <source>SERVICE</source>
        <translation>SERVICE</translation>
    </message>
    <message>
        <source>流量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>時間</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>TReportPreview</name>
    <message>
        <source>匯出 PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>匯出 ODT</source>
        <translation>Export ODT</translation>
    </message>
    <message>
        <source>匯出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>匯出 XLSX</source>
        <translation>Export XLSX</translation>
    </message>
    <message>
        <source>把報表的頁面存成 PDF 檔</source>
        <translation>Save the report's pages as a PDF file</translation>
    </message>
    <message>
        <source>把報表的資料存成 Excel 活頁簿</source>
        <translation>Save the report's rows as an Excel workbook</translation>
    </message>
    <message>
        <source>把報表存成 OpenDocument 文件</source>
        <translation>Save the report as an OpenDocument text</translation>
    </message>
    <message>
        <source>已把報表匯出到 %1</source>
        <translation>The report was exported to %1</translation>
    </message>
</context>
<context>
    <name>TShortcutsDialog</name>
    <message>
        <source>鍵盤快速鍵</source>
        <translation>Keyboard Shortcuts</translation>
    </message>
    <message>
        <source>按鍵</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>作用</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>選單(按住 Alt 再按選單底線的字母)</source>
        <translation>Menus (hold Alt and press the underlined letter)</translation>
    </message>
    <message>
        <source>在日期或筆數欄位中:查詢</source>
        <translation>In a date or count box: run the query</translation>
    </message>
    <message>
        <source>按兩下</source>
        <translation>Double click</translation>
    </message>
    <message>
        <source>使用者統計的一列:目地IP統計;每日統計的一個時段:該時段的目地IP分析</source>
        <translation>A row of User Statistics: its destinations; an hour of the daily window: that hour's destinations</translation>
    </message>
    <message>
        <source>關閉</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TStatisticsPie</name>
    <message>
        <source>此期間無資料</source>
        <translation>No data for this period</translation>
    </message>
    <message>
        <source>%1(列出的 %2,其他 %3)</source>
        <translation>%1 (listed %2, other %3)</translation>
    </message>
</context>
<context>
    <name>TTopWindow</name>
    <message>
        <source>   查詢   </source>
        <translation>   Query   </translation>
    </message>
    <message>
        <source>流量統計圖</source>
        <translation>Traffic Chart</translation>
    </message>
    <message>
        <source>Top 筆數必須是正整數: %1</source>
        <translation>The Top count must be a positive whole number: %1</translation>
    </message>
    <message>
        <source>依日期、筆數與方向排出流量最大的項目</source>
        <translation>Rank the largest volumes for the dates, count and direction</translation>
    </message>
</context>
<context>
    <name>Tcalcanylform</name>
    <message>
        <source>匯出 CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>匯出 XLSX...</source>
        <translation>Export XLSX...</translation>
    </message>
    <message>
        <source>此期間無資料</source>
        <translation>No data for this period</translation>
    </message>
    <message>
        <source>沒有符合篩選的資料</source>
        <translation>No rows match the filter</translation>
    </message>
    <message>
        <source>恢復排行順序</source>
        <translation>Restore Ranking Order</translation>
    </message>
    <message>
        <source>篩選:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>IP、MAC、電腦名稱或服務</source>
        <translation>IP, MAC, host or service</translation>
    </message>
    <message>
        <source>排行順序</source>
        <translation>Ranking Order</translation>
    </message>
    <message>
        <source>恢復查詢的排行順序</source>
        <translation>Back to the query&apos;s ranking order</translation>
    </message>
    <message>
        <source>匯出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>匯出 XLSX</source>
        <translation>Export XLSX</translation>
    </message>
    <message>
        <source>無法寫入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已匯出 %1 筆資料到 %2</source>
        <translation>Exported %1 rows to %2</translation>
    </message>
    <message>
        <source>匯出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>把表格中的資料存成 CSV 檔</source>
        <translation>Save the grid's rows as a CSV file</translation>
    </message>
    <message>
        <source>把表格中的資料存成 Excel 活頁簿</source>
        <translation>Save the grid's rows as an Excel workbook</translation>
    </message>
</context>
<context>
    <name>Tfminsideinservice</name>
    <message>
        <source>服務統計</source>
        <translation>Services</translation>
    </message>
    <message>
        <source>TYPE流量統計分析</source>
        <translation>Traffic by Protocol Type</translation>
    </message>
    <message>
        <source>   查詢   </source>
        <translation>   Query   </translation>
    </message>
    <message>
        <source>列印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>列出這段期間每種服務的流量</source>
        <translation>List the traffic of every service in the date range</translation>
    </message>
    <message>
        <source>預覽並列印服務統計報表</source>
        <translation>Preview and print the service report</translation>
    </message>
</context>
<context>
    <name>Tfminsideuserdialy</name>
    <message>
        <source>分時流量統計圖</source>
        <translation>Hourly Traffic Chart</translation>
    </message>
    <message>
        <source>使用者每日流量統計</source>
        <translation>Daily Traffic per User</translation>
    </message>
    <message>
        <source>   查詢   </source>
        <translation>   Query   </translation>
    </message>
    <message>
        <source>列印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>此期間無資料</source>
        <translation>No data for this period</translation>
    </message>
    <message>
        <source>目地IP分析</source>
        <translation>Destination Analysis</translation>
    </message>
    <message>
        <source>%1 分時流量統計圖</source>
        <translation>%1 Hourly Traffic Chart</translation>
    </message>
    <message>
        <source>列出這一天每個使用者的流量</source>
        <translation>List every user's traffic of the day</translation>
    </message>
    <message>
        <source>預覽並列印每日流量報表</source>
        <translation>Preview and print the daily report</translation>
    </message>
    <message>
        <source>按兩下一個時段:該時段的目地IP分析</source>
        <translation>Double-click an hour: that hour's destinations</translation>
    </message>
    <message>
        <source>所選時段的目地IP分析(也可在圖或表中按兩下時段)</source>
        <translation>Destinations of the chosen hour (or double-click an hour in the chart or the table)</translation>
    </message>
    <message>
        <source>時段</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>流量</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>Tfminsideusertimedest</name>
    <message>
        <source>IP位址:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>MAC位址:</source>
        <translation>MAC address:</translation>
    </message>
    <message>
        <source>電腦名稱:</source>
        <translation>Host name:</translation>
    </message>
    <message>
        <source>日期時間:</source>
        <translation>Date and hour:</translation>
    </message>
    <message>
        <source>只顯示Lan</source>
        <translation>LAN only</translation>
    </message>
    <message>
        <source>%1 %2時</source>
        <translation>%1 %2 h</translation>
    </message>
    <message>
        <source>使用者日期時間目地IP分析</source>
        <translation>Destinations of a User by Date and Hour</translation>
    </message>
</context>
<context>
    <name>Tfmmain</name>
    <message>
        <source>Top User</source>
        <translation>Top &amp;User</translation>
    </message>
    <message>
        <source>Top Service</source>
        <translation>Top &amp;Service</translation>
    </message>
    <message>
        <source>Top Dest</source>
        <translation>Top &amp;Dest</translation>
    </message>
    <message>
        <source>區間流量統計</source>
        <translation>Traffic by &amp;Date Range</translation>
    </message>
    <message>
        <source>每日流量統計</source>
        <translation>Dai&amp;ly Traffic</translation>
    </message>
    <message>
        <source>Top 統計</source>
        <translation>&amp;Top Rankings</translation>
    </message>
    <message>
        <source>使用者別統計</source>
        <translation>By &amp;User</translation>
    </message>
    <message>
        <source>服務別統計</source>
        <translation>By &amp;Service</translation>
    </message>
    <message>
        <source>視窗</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>視窗重疊</source>
        <translation>&amp;Cascade Windows</translation>
    </message>
    <message>
        <source>關於</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>目前執行之視窗超出限制,請先結束一些不使用之視窗</source>
        <translation>Too many windows are open; please close some windows you do not use first</translation>
    </message>
    <message>
        <source>查詢中: %1</source>
        <translation>Querying: %1</translation>
    </message>
    <message>
        <source>Orvane Kestrom  封包流量統計</source>
        <translation>Orvane Kestrom  Packet Traffic Statistics</translation>
    </message>
    <message>
        <source>檔案</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>開啟資料庫...</source>
        <translation>&amp;Open Database...</translation>
    </message>
    <message>
        <source>最近開啟的資料庫</source>
        <translation>&amp;Recent Databases</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>檢視</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>流量以 K/M/G/T 單位顯示</source>
        <translation>&amp;Volumes in K/M/G/T Units</translation>
    </message>
    <message>
        <source>說明</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>鍵盤快速鍵</source>
        <translation>&amp;Keyboard Shortcuts</translation>
    </message>
    <message>
        <source>並排顯示</source>
        <translation>&amp;Tile</translation>
    </message>
    <message>
        <source>全部關閉</source>
        <translation>Close &amp;All</translation>
    </message>
    <message>
        <source>下一個視窗</source>
        <translation>&amp;Next Window</translation>
    </message>
    <message>
        <source>上一個視窗</source>
        <translation>&amp;Previous Window</translation>
    </message>
    <message>
        <source>流量總覽</source>
        <translation>&amp;Overview</translation>
    </message>
</context>
<context>
    <name>Tfmmainsniffer</name>
    <message>
        <source>Orvane Pakweir Pro 封包流量監視(請勿關閉此程式)</source>
        <translation>Orvane Pakweir Pro Packet Traffic Monitor (do not close this program)</translation>
    </message>
    <message>
        <source>Start Monitor</source>
        <translation>Start Monitor</translation>
    </message>
    <message>
        <source>Use WinPCap Driver</source>
        <translation>Use WinPCap Driver</translation>
    </message>
    <message>
        <source>不記錄 Data</source>
        <translation>Do not record Data</translation>
    </message>
    <message>
        <source>記錄 Full Data</source>
        <translation>Record Full Data</translation>
    </message>
    <message>
        <source>忽略 Non-IP 封包</source>
        <translation>Ignore non-IP packets</translation>
    </message>
    <message>
        <source>Promiscuous</source>
        <translation>Promiscuous</translation>
    </message>
    <message>
        <source>不記錄Lan封包以Mask: </source>
        <translation>Skip LAN packets by mask: </translation>
    </message>
    <message>
        <source>封包記錄</source>
        <translation>Packet Log</translation>
    </message>
    <message>
        <source>最近一分鐘</source>
        <translation>Last Minute</translation>
    </message>
    <message>
        <source>封包流量監視 — 區域網路流量統計</source>
        <translation>Packet Traffic Monitor — LAN Traffic Accounting</translation>
    </message>
    <message>
        <source>即時流量</source>
        <translation>Live Traffic</translation>
    </message>
    <message>
        <source>位元組 / 61 秒</source>
        <translation>Bytes / 61 s</translation>
    </message>
    <message>
        <source>無法使用資料庫 %1
原因：%2</source>
        <translation>Cannot use the database %1
Cause: %2</translation>
    </message>
    <message>
        <source>無法在網路卡 %1 上擷取封包
原因：%2</source>
        <translation>Cannot capture packets on the adapter %1
Cause: %2</translation>
    </message>
    <message>
        <source>Stop Monitor</source>
        <translation>Stop Monitor</translation>
    </message>
    <message>
        <source>上次寫入 %1，共 %2 列</source>
        <translation>Last flush %1: %2 rows</translation>
    </message>
    <message>
        <source>顯示封包內容</source>
        <translation>Show payloads</translation>
    </message>
    <message>
        <source>封包內容可能含有網頁、郵件與密碼等私人資料</source>
        <translation>Payloads can hold private data: pages, mail, passwords</translation>
    </message>
    <message>
        <source>尚未寫入資料庫</source>
        <translation>No flush yet</translation>
    </message>
    <message>
        <source>無法讀取「顯示封包內容」的設定：%1</source>
        <translation>Cannot read the setting of &quot;Show payloads&quot;: %1</translation>
    </message>
    <message>
        <source>無法記住「顯示封包內容」：%1</source>
        <translation>Cannot remember &quot;Show payloads&quot;: %1</translation>
    </message>
    <message>
        <source>位元組 / 秒</source>
        <translation>Bytes / s</translation>
    </message>
    <message>
        <source>每秒 %1 個封包、%2 位元組，核心丟棄 %3，錯誤訊框 %4，待寫入 %5 列</source>
        <translation>%1 packets/s, %2 bytes/s, kernel drops %3, malformed frames %4, waiting rows %5</translation>
    </message>
    <message>
        <source>正在將最後的流量寫入資料庫…</source>
        <translation>Writing the last traffic to the database…</translation>
    </message>
    <message>
        <source>正在將 %1 列流量寫入資料庫…</source>
        <translation>Writing %1 traffic rows to the database…</translation>
    </message>
    <message>
        <source>%1 列流量無法寫入資料庫</source>
        <translation>%1 traffic rows could not be written</translation>
    </message>
</context>
<context>
    <name>Tfmver</name>
    <message>
        <source>程式版權所有</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>ToolbarControls</name>
    <message>
        <source>傳送流量</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收流量</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>日期範圍</source>
        <translation>Date Range</translation>
    </message>
    <message>
        <source>開始日期 %1 晚於結束日期 %2,請修正日期區間</source>
        <translation>The start date %1 is after the end date %2; please correct the date range</translation>
    </message>
    <message>
        <source>選一個常用的日期範圍並查詢</source>
        <translation>Choose a common date range and run the query</translation>
    </message>
</context>
<context>
    <name>TopQueries</name>
    <message>
        <source>電腦名稱</source>
        <translation>Host Name</translation>
    </message>
    <message>
        <source>服務名稱</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>目地IP</source>
        <translation>Destination IP</translation>
    </message>
</context>
<context>
    <name>TrafficDates</name>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>昨天</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>本週</source>
        <translation>This Week</translation>
    </message>
    <message>
        <source>上週</source>
        <translation>Last Week</translation>
    </message>
    <message>
        <source>本月</source>
        <translation>This Month</translation>
    </message>
    <message>
        <source>上月</source>
        <translation>Last Month</translation>
    </message>
    <message>
        <source>最近 7 天</source>
        <translation>Last 7 Days</translation>
    </message>
    <message>
        <source>最近 30 天</source>
        <translation>Last 30 Days</translation>
    </message>
</context>
<context>
    <name>UserDailyQueries</name>
    <message>
        <source>電腦名稱</source>
        <translation>Host Name</translation>
    </message>
    <message>
        <source>時段</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>流量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>位元組</source>
        <translation>Bytes</translation>
    </message>
</context>
<context>
    <name>UserIntervalReport</name>
    <message>
        <source>使用者統計</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>統計日期區間:</source>
        <translation>Date range:</translation>
    </message>
    <message>
        <source>電腦名稱</source>
        <translation>Host Name</translation>
    </message>
    <message>
        <source>流量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>封包</source>
        <translation>Packets</translation>
    </message>
</context>
<context>
    <name>UserQueries</name>
    <message>
        <source>目地IP</source>
        <translation>Destination IP</translation>
    </message>
    <message>
        <source>服務名稱</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>電腦名稱</source>
        <translation>Host Name</translation>
    </message>
</context>
<context>
    <name>UserWindows</name>
    <message>
        <source>流量統計圖</source>
        <translation>Traffic Chart</translation>
    </message>
    <message>
        <source>IP位址:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>MAC位址:</source>
        <translation>MAC address:</translation>
    </message>
    <message>
        <source>日期區間:</source>
        <translation>Date range:</translation>
    </message>
    <message>
        <source>電腦名稱:</source>
        <translation>Host name:</translation>
    </message>
    <message>
        <source>排行:</source>
        <translation>Rank:</translation>
    </message>
    <message>
        <source>排序:</source>
        <translation>Order:</translation>
    </message>
    <message>
        <source>使用者目地IP統計</source>
        <translation>Destinations of a User</translation>
    </message>
    <message>
        <source>使用者服務統計</source>
        <translation>Services of a User</translation>
    </message>
    <message>
        <source>使用者統計</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>查詢</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>列印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>目地IP統計</source>
        <translation>Destinations</translation>
    </message>
    <message>
        <source>服務統計</source>
        <translation>Services</translation>
    </message>
    <message>
        <source>列出這段期間每個使用者的流量</source>
        <translation>List every user's traffic in the date range</translation>
    </message>
    <message>
        <source>預覽並列印使用者統計報表</source>
        <translation>Preview and print the user report</translation>
    </message>
    <message>
        <source>所選使用者的目地IP(也可在使用者上按兩下)</source>
        <translation>Destinations of the chosen user (or double-click the user)</translation>
    </message>
    <message>
        <source>所選使用者的服務</source>
        <translation>Services of the chosen user</translation>
    </message>
    <message>
        <source>每日流量</source>
        <translation>Traffic per Day</translation>
    </message>
    <message>
        <source>%1 每日流量(按一下日期:當日分時)</source>
        <translation>%1 per day (click a day: its hours)</translation>
    </message>
    <message>
        <source>傳送流量</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收流量</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>%1: %2 位元組</source>
        <translation>%1: %2 bytes</translation>
    </message>
</context>
<context>
    <name>OverviewQueries</name>
    <message>
        <source>時段</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>部分</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>傳送流量</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收流量</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>傳送封包</source>
        <translation>Sent packets</translation>
    </message>
    <message>
        <source>接收封包</source>
        <translation>Received packets</translation>
    </message>
    <message>
        <source>傳送增減 %</source>
        <translation>Sent change %</translation>
    </message>
    <message>
        <source>接收增減 %</source>
        <translation>Received change %</translation>
    </message>
</context>
<context>
    <name>TBarChart</name>
    <message>
        <source>此期間無資料</source>
        <translation>No data for this period</translation>
    </message>
</context>
<context>
    <name>Tfmoverview</name>
    <message>
        <source>流量總覽</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>流量趨勢</source>
        <translation>Traffic over Time</translation>
    </message>
    <message>
        <source>前 5 名使用者</source>
        <translation>Top 5 Users</translation>
    </message>
    <message>
        <source>前 5 名服務</source>
        <translation>Top 5 Services</translation>
    </message>
    <message>
        <source>前 5 名目的地</source>
        <translation>Top 5 Destinations</translation>
    </message>
    <message>
        <source>排行:</source>
        <translation>Rank:</translation>
    </message>
    <message>
        <source>查詢</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>這段期間的總流量、每日(或每小時)流量與前 5 名</source>
        <translation>Totals, traffic per day (or hour) and the top 5 of the date range</translation>
    </message>
    <message>
        <source>前期無資料</source>
        <translation>no data before</translation>
    </message>
    <message>
        <source>前期</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>本期 %1 位元組,前期 %2 位元組</source>
        <translation>This range %1 bytes, the range before %2 bytes</translation>
    </message>
    <message>
        <source>傳送流量</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收流量</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>%1
傳送 %2 位元組
接收 %3 位元組</source>
        <translation>%1
sent %2 bytes
received %3 bytes</translation>
    </message>
    <message>
        <source>%1 每小時流量(按一下時段:當日的使用者每日流量)</source>
        <translation>%1 per hour (click an hour: the users of the day)</translation>
    </message>
    <message>
        <source>每日流量(按一下日期:該日的總覽)</source>
        <translation>Traffic per day (click a day: its overview)</translation>
    </message>
    <message>
        <source>%1 位元組</source>
        <translation>%1 bytes</translation>
    </message>
</context>
</TS>
