PRAGMA key = 'mendolux';
SELECT (SELECT count(*) FROM RoomGraph) || '|' || (SELECT count(*) FROM TenantDetails) || '|' ||
       (SELECT count(*) FROM RepaymentSchedule WHERE Type = 'Advance') || '|' || (SELECT count(*) FROM RoomGraph WHERE Vacant = 'Yes') || '|' ||
       (SELECT count(*) FROM RoomGraph WHERE IntimatedOn IS NOT NULL) || '|' ||
       (SELECT count(*) FROM RoomGraph WHERE PreBooked = 'Yes') || '|' || (SELECT count(*) FROM Settelements);
