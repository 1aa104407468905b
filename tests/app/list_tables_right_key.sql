PRAGMA key = 'mendolux';
SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('Outbox', 'HouseUpi', 'OwnerReportRun') ORDER BY name;
