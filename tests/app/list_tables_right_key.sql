PRAGMA key = 'mendolux';
SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'Outbox' ORDER BY name;
