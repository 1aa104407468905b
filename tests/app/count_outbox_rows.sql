PRAGMA key = 'mendolux';
SELECT count(*) FROM Outbox;
